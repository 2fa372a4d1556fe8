// The live table's picture fitted to a terminal: value rows are kept before
// anything else, what is kept stays in its order, and the picture never
// grows taller or wider than the terminal.
#include "value_view.h"

#include <gtest/gtest.h>
#include <ostream>

namespace
{

QStringList numbered(const QString &prefix, int n)
{
    QStringList out;
    for (int i = 0; i < n; ++i)
        out << QStringLiteral("%1%2").arg(prefix).arg(i, 2, 10, QLatin1Char('0'));
    return out;
}

Screen screenOf(int valueRows, int traceLines = 0)
{
    Screen s;
    s.header = QStringList{"port /dev/ttyUSB0, 9600 baud 8N1, station 1"};
    s.table = QStringList{"name  where"} + numbered("row", valueRows);
    s.status = QStringList{"line: good", "stats line", "outage line", "station 1 line"};
    s.notices = QStringList{"line lost on /dev/ttyUSB0"};
    s.trace = numbered("tx 05 | rx 06 | frame ", traceLines);
    s.traceLines = traceLines;
    return s;
}

int countStarting(const QStringList &lines, const QString &prefix)
{
    int n = 0;
    for (const QString &line : lines)
        n += line.startsWith(prefix) ? 1 : 0;
    return n;
}

struct FitCase {
    const char *name;
    int rows;       // terminal rows
    int valueRows;  // variables
    int shownRows;  // value rows in the picture
    bool lineState; // the line status row is in the picture
    bool header;    // the settings line is in the picture
    bool trace;     // some trace line is in the picture
};

// Printed by its name: the test's name holds still from run to run.
void PrintTo(const FitCase &c, std::ostream *os)
{
    *os << c.name;
}

class FitScreen : public ::testing::TestWithParam<FitCase>
{
};

TEST_P(FitScreen, KeepsTheValueRowsFirstAndFitsTheHeight)
{
    const FitCase &c = GetParam();
    const QStringList lines = fitScreen(screenOf(c.valueRows, 30), 80, c.rows);
    EXPECT_LE(lines.size(), c.rows - 1) << lines.join('\n').toStdString();
    EXPECT_EQ(countStarting(lines, "row"), c.shownRows) << lines.join('\n').toStdString();
    // Rows left out are counted, in the row that takes their place.
    const bool cut = c.shownRows < c.valueRows;
    EXPECT_EQ(lines.contains(QStringLiteral("... %1 more rows (the summary at the end lists every "
                                            "row)")
                                 .arg(c.valueRows - c.shownRows)),
              cut);
    EXPECT_EQ(lines.contains("line: good"), c.lineState);
    EXPECT_EQ(countStarting(lines, "port "), c.header ? 1 : 0);
    EXPECT_EQ(countStarting(lines, "tx ") > 0, c.trace);
    // What is kept stays in its order: settings, table, status, messages, trace.
    const QStringList order{
        "port ",       "name ",          "row",       "line: good", "stats line",
        "outage line", "station 1 line", "line lost", "trace: ",    "tx "};
    int last = 0;
    for (const QString &line : lines) {
        int rank = 0;
        while (rank < order.size() && !line.startsWith(order.at(rank)))
            ++rank;
        if (rank == order.size())
            continue; // the "more rows" line
        EXPECT_GE(rank, last) << line.toStdString() << "\n" << lines.join('\n').toStdString();
        last = rank;
    }
}

INSTANTIATE_TEST_SUITE_P(Terminals, FitScreen,
                         ::testing::Values(
                             // 14 lines: the column heads, 12 rows and the count of the others.
                             FitCase{"smallTerminalManyRows", 15, 24, 12, false, false, false},
                             // 23 lines: 22 rows and the heads, then the line status row.
                             FitCase{"rowsAndTheLineStatusJustFit", 24, 21, 21, true, false, false},
                             FitCase{"standardTerminalFewRows", 24, 3, 3, true, true, true},
                             FitCase{"tallTerminal", 50, 24, 24, true, true, true},
                             // Even at five rows the values come first.
                             FitCase{"tinyTerminal", 5, 24, 2, false, false, false}),
                         [](const ::testing::TestParamInfo<FitCase> &info) {
                             return std::string(info.param.name);
                         });

TEST(FitScreen, TheLatestTraceLinesAreKept)
{
    const QStringList lines = fitScreen(screenOf(3, 100), 80, 24);
    ASSERT_GT(countStarting(lines, "tx "), 0);
    EXPECT_TRUE(lines.last().endsWith("frame 99")) << lines.join('\n').toStdString();
    EXPECT_TRUE(
        lines.contains("trace: 100 lines, the latest below (all of them: --trace-file FILE)"));
}

TEST(FitScreen, NoLineIsWiderThanTheTerminal)
{
    Screen s = screenOf(3, 3);
    s.status[1] = QString("412 exchanges (205.3/s), 800 good and 0 failed replies, 0 retries, "
                          "0 drops, codes 1 (good reply) x800 | read requests answered: 5 of 5");
    s.trace[2] = "tx 02 " + QString("30 ").repeated(60) + "| rx 06 | read words area 7 at 0: good";
    for (const int columns : {60, 80, 200}) {
        for (const QString &line : fitScreen(s, columns, 40))
            EXPECT_LT(line.size(), columns) << line.toStdString();
    }
}

TEST(FitScreen, AMessageWrapsAtItsSeparators)
{
    Screen s = screenOf(2);
    s.notices = QStringList{"cannot open serial port /dev/ttyUSB0: No such file or directory; "
                            "next try in 0.4 s"};
    const QStringList lines = fitScreen(s, 80, 24);
    const int at =
        lines.indexOf("cannot open serial port /dev/ttyUSB0: No such file or directory;");
    ASSERT_GE(at, 0) << lines.join('\n').toStdString();
    EXPECT_EQ(lines.value(at + 1), "  next try in 0.4 s");
}

TEST(CutTraceLine, KeepsWhatTheFrameWasAndHowItWent)
{
    const QString line = "tx 02 67 46 43 | rx 06 " + QString("30 ").repeated(60) +
                         "04 39 43 | read words area 7 at 0, 30 words: good, exchange done";
    const QString cut = cutTraceLine(line, 80);
    EXPECT_LT(cut.size(), 80);
    EXPECT_TRUE(cut.startsWith("tx 02 67 46 43 |")) << cut.toStdString();
    EXPECT_TRUE(cut.endsWith(" ... | read words area 7 at 0, 30 words: good, exchange done"))
        << cut.toStdString();
    // A line that fits is left as it is.
    EXPECT_EQ(cutTraceLine("tx 05 | rx 06 | probe: good", 80), "tx 05 | rx 06 | probe: good");
}

} // namespace
