// What tarvik-host offers as a command-line poller: targets without a
// configuration file, the settings line, display formats, a CSV file, short
// options, RS-485 mode and a live table that fits the terminal.
#include "e2e_config.h"
#include "exit_status.h"
#include "tool_process.h"

#include <QtCore/QDateTime>
#include <QtCore/QFile>
#include <QtCore/QMap>
#include <QtCore/QRegularExpression>

#include <gtest/gtest.h>

using namespace e2e;

namespace
{

// Words 3..6 of area 7 (byte 0x80 is word 0): 0x1234, 0xFFFE, 0x0000 and
// 0x3FC0 (words 5 and 6 hold 1.5f, low word first).
const QString wordsSet = QStringLiteral("0x86=3412FEFF0000C03F");

// Gives each test a fresh simulator with known memory and a scratch directory, but no
// configuration file: the tests pass the port with -p and name their targets on the command line.
class AdHoc : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        QString error;
        ASSERT_TRUE(sim.start({"--set", patternHex(), "--set", wordsSet}, &error))
            << error.toStdString();
    }

    Simulator sim;
    Scratch scratch;
};

// Polls three targets once, then repeats one of them with -q. The expected values are worked out
// from the memory the simulator reports when it stops, so stop() has to come after both runs.
TEST_F(AdHoc, TargetsOnTheCommandLineNeedNoConfigurationFile)
{
    const ToolRun run = runHost({"-p", sim.port(), "poll", "7:3:4", "0:12A:3", "9:0", "-1", "-j"});
    const ToolRun quiet = runHost({"-p", sim.port(), "poll", "9:0", "-1", "-j", "-q"});
    const ControllerModel memory = Simulator::memoryOf(sim.stop());
    ASSERT_TRUE(run.finished && quiet.finished);
    ASSERT_EQ(run.exitCode, exitOk) << run.err.toStdString();

    // The text of a target is also its name in the JSON output. A target without a count, such as
    // 9:0, means one word.
    const QList<Variable> targets = {
        {"7:3:4", 7, "3", 4}, {"0:12A:3", 0, "12A", 3}, {"9:0", 9, "0", 1}};
    const QJsonObject values = run.json().value("values").toObject();
    for (const Variable &v : targets) {
        EXPECT_EQ(numbers(values.value(v.name)), expectedValues(memory, v)) << v.name;
        EXPECT_EQ(run.json()
                      .value("states")
                      .toObject()
                      .value(v.name)
                      .toObject()
                      .value("state")
                      .toString(),
                  "fresh")
            << v.name;
    }
    // The defaults of the settings record, said before anything is sent;
    // with --json on stderr, so stdout stays one object.
    EXPECT_TRUE(run.err.startsWith(QStringLiteral("port %1, 9600 baud 8N1, station 1, block size "
                                                  "32, link mode, single station, retry limit 2, "
                                                  "reply timeout 300 ms\n")
                                       .arg(sim.port())))
        << run.err.toStdString();
    // With -q the settings line is gone as well, so a successful run leaves stderr empty.
    EXPECT_EQ(quiet.exitCode, exitOk);
    EXPECT_TRUE(quiet.err.isEmpty()) << quiet.err.toStdString();
}

// The options are appended to a poll of target, and shown is the exact text that must end the
// target's row in the table.
struct FormatCase {
    const char *name;
    QStringList options;
    const char *target;
    const char *shown;
};

// CTest names the test by this: what the case is, not its bytes.
void PrintTo(const FormatCase &c, std::ostream *os)
{
    *os << c.name;
}

// AdHoc already derives from ::testing::Test, so the parameter comes in through
// WithParamInterface; TestWithParam would bring in a second Test base.
class Formats : public AdHoc, public ::testing::WithParamInterface<FormatCase>
{
};

// Runs each case twice, as a table and with -j, to show that a format changes the table while the
// JSON values remain plain words.
TEST_P(Formats, WordsAreShownAsAsked)
{
    const FormatCase &c = GetParam();
    const ToolRun run =
        runHost(QStringList{"-q", "-p", sim.port(), "poll", c.target, "-1"} + c.options);
    const ToolRun json =
        runHost(QStringList{"-q", "-p", sim.port(), "poll", c.target, "-1", "-j"} + c.options);
    sim.stop();
    ASSERT_TRUE(run.finished && json.finished);
    ASSERT_EQ(run.exitCode, exitOk) << run.err.toStdString();
    // Target and shown text are escaped because the dot in 1.5 would match any character. Values
    // are parted by one space, so the two spaces before %2 tie the match to the start of the value
    // column: "1.5" would not match a row ending in "0 1.5".
    const QRegularExpression row(
        QStringLiteral("^%1 .* fresh .*  %2$")
            .arg(QRegularExpression::escape(c.target), QRegularExpression::escape(c.shown)),
        QRegularExpression::MultilineOption);
    EXPECT_TRUE(row.match(run.out).hasMatch()) << run.out.toStdString();
    // JSON always carries the plain words.
    const QList<int> words = numbers(json.json().value("values").toObject().value(c.target));
    // An empty list would let the range check below pass without looking at a single word.
    EXPECT_FALSE(words.isEmpty()) << json.out.toStdString();
    for (const int w : words)
        EXPECT_TRUE(w >= 0 && w <= 0xFFFF) << w;
}

// Words 3 and 4 are 0x1234 and 0xFFFE. Low word first, the default, they make 0xFFFE1234:
// 4294840884 as u32 and, less 2^32, -126412 as i32. High word first they make 0x1234FFFE, which is
// 305463294. With three words, the one without a partner is shown by itself with a w before it:
// "w0" is word 5. Bits stay 0 and 1 under a word format.
INSTANTIATE_TEST_SUITE_P(
    Host, Formats,
    ::testing::Values(
        FormatCase{"dec", {}, "7:3:2", "4660 65534"},
        FormatCase{"hex", {"-f", "hex"}, "7:3:2", "0x1234 0xFFFE"},
        FormatCase{"signed", {"--format", "signed"}, "7:3:2", "4660 -2"},
        FormatCase{"bin", {"-f", "bin"}, "7:3:2", "0001_0010_0011_0100 1111_1111_1111_1110"},
        FormatCase{"u32", {"-f", "u32"}, "7:3:2", "4294840884"},
        FormatCase{
            "u32HighFirst", {"-f", "u32", "--word-order", "high-first"}, "7:3:2", "305463294"},
        FormatCase{"i32", {"-f", "i32"}, "7:3:2", "-126412"},
        FormatCase{"float", {"-f", "float", "--word-order", "low-first"}, "7:5:2", "1.5"},
        FormatCase{"u32OddCount", {"-f", "u32"}, "7:3:3", "4294840884 w0"},
        FormatCase{"bitsStayBits", {"-f", "hex"}, "0:12A:3", "0 1 0"}),
    [](const ::testing::TestParamInfo<FormatCase> &info) { return std::string(info.param.name); });

// Returns an empty list when the file cannot be opened, which the size checks of the callers then
// report. SkipEmptyParts drops the empty piece after the last newline, so the size is the number
// of lines written.
QStringList csvLines(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    return QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
}

// Polls words and bits together for a second with a CSV file, then checks the header and every row
// against the words set in SetUp and the bits in the simulator's memory.
TEST_F(AdHoc, CsvHasOneLineForEachCycleWithEveryValue)
{
    const QString path = scratch.path("poll.csv");
    const ToolRun run = runHost({"-q", "-p", sim.port(), "poll", "7:3:2", "0:12A:3", "--duration",
                                 "1", "--csv", path, "-f", "hex"});
    const ControllerModel memory = Simulator::memoryOf(sim.stop());
    ASSERT_TRUE(run.finished);
    ASSERT_EQ(run.exitCode, exitOk) << run.err.toStdString();
    const QStringList lines = csvLines(path);
    // The header and at least three cycles, so that the comparison of times below has rows to
    // compare.
    ASSERT_GE(lines.size(), 4) << run.out.toStdString();
    EXPECT_EQ(lines.at(0), "time,seconds,7:3:2[0],7:3:2[1],0:12A:3[0],0:12A:3[1],0:12A:3[2],stale");
    // The two words appear in hex as asked with -f, while the bits are expected as plain 0 and 1.
    QStringList shown{"0x1234", "0xFFFE"};
    for (const int bit : expectedValues(memory, {"bits", 0, "12A", 3}))
        shown << QString::number(bit);
    // Starts below any elapsed time, so the first row passes and each later one is compared with
    // the row before it. Equal times are allowed.
    double last = -1.0;
    for (int i = 1; i < lines.size(); ++i) {
        const QStringList cells = lines.at(i).split(',');
        // Eight cells: time, seconds, two words, three bits and stale. The split keeps empty
        // parts, so the empty stale cell at the end of a row is counted too.
        ASSERT_EQ(cells.size(), 8) << lines.at(i).toStdString();
        EXPECT_TRUE(QDateTime::fromString(cells.at(0), Qt::ISODateWithMs).isValid())
            << cells.at(0).toStdString();
        EXPECT_GE(cells.at(1).toDouble(), last);
        last = cells.at(1).toDouble();
        ASSERT_EQ(cells.mid(2, 5), shown) << lines.at(i).toStdString();
        EXPECT_EQ(cells.at(7), "");
    }
}

// Polls a line that never answers. The run ends with exitValuesNotFresh, yet the file still gets
// its rows, with nothing in the value cells.
TEST(CsvOfASilentLine, UnreadValuesAreEmptyCells)
{
    Simulator sim;
    QString error;
    ASSERT_TRUE(sim.start({"--no-reply", "1"}, &error)) << error.toStdString();
    Scratch scratch;
    const QString path = scratch.path("poll.csv");
    const ToolRun run = runHost({"-q", "-p", sim.port(), "--reply-timeout", "20", "poll", "7:3:2",
                                 "1:0:4", "--duration", "0.8", "--csv", path});
    const QJsonObject report = sim.stop();
    ASSERT_TRUE(run.finished);
    EXPECT_GT(report.value("injected").toObject().value("no_reply").toInt(), 0);
    EXPECT_EQ(run.exitCode, exitValuesNotFresh) << run.err.toStdString();
    const QStringList lines = csvLines(path);
    ASSERT_GE(lines.size(), 2) << "cycles of dropped exchanges are cycles too";
    // The targets have 2 words and 4 bits, so seconds is followed by six value cells and stale.
    // Seven commas at the end mean that all seven of these cells are empty, the stale cell
    // included.
    for (int i = 1; i < lines.size(); ++i)
        EXPECT_TRUE(lines.at(i).endsWith(",,,,,,,")) << lines.at(i).toStdString();
}

// The simulator's port is a pseudo-terminal, which lacks the kernel's RS-485 mode. The run must
// end with the port status, not the usage status, since the option itself is valid.
TEST(Rs485, APortWithoutTheModeIsRefusedBeforeAnythingIsSent)
{
    Simulator sim;
    QString error;
    ASSERT_TRUE(sim.start({}, &error)) << error.toStdString();
    const ToolRun run = runHost({"-q", "-p", sim.port(), "--rs485", "read", "7:1"});
    const QJsonObject report = sim.stop();
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, exitPort);
    EXPECT_TRUE(run.err.contains(
        QStringLiteral("--rs485: %1 does not support the kernel's RS-485 mode").arg(sim.port())))
        << run.err.toStdString();
    // The host gives up while setting up the port, so the simulator has seen no frame.
    EXPECT_EQ(sumOf(report.value("frames").toObject()), 0);
}

TEST(ShortOptions, DoWhatTheLongOnesDo)
{
    Simulator sim;
    QString error;
    // The low byte comes first, so 2A 00 at byte 0x80 is word 0 of area 7 with the value 0x002A,
    // which is 42.
    ASSERT_TRUE(sim.start({"--set", "0x80=2A00"}, &error)) << error.toStdString();
    Scratch scratch;
    const QString config =
        scratch.write("host.json", hostConfig(sim.port(), {{"answer", 7, "0", 1}}));
    // -c config, -p port, -b baud, -t trace, -1 once, -j json
    const ToolRun run =
        runHost({"-c", config, "-p", sim.port(), "-b", "19200", "-t", "poll", "-1", "-j"});
    const ToolRun help = runTool(hostPath(), {"-h"});
    sim.stop();
    ASSERT_TRUE(run.finished && help.finished);
    // Each short option leaves its own mark: the value under its configured name for -c, the port
    // and 19200 baud in the settings line for -p and -b, a tx and rx line for -t, a run that ends
    // by itself for -1, and parsable output for -j.
    ASSERT_EQ(run.exitCode, exitOk) << run.err.toStdString();
    EXPECT_EQ(numbers(run.json().value("values").toObject().value("answer")), QList<int>{42});
    EXPECT_TRUE(run.err.contains(QStringLiteral("port %1, 19200 baud").arg(sim.port())))
        << run.err.toStdString();
    EXPECT_TRUE(run.err.contains("tarvik-host: tx 05 | rx 06")) << run.err.toStdString();

    EXPECT_EQ(help.exitCode, exitOk);
    for (const char *option : {"-c, --config", "-p, --port", "-b, --baud", "-t, --trace",
                               "-1, --once", "-j, --json", "-q, --quiet", "-f, --format"})
        EXPECT_TRUE(help.out.contains(QLatin1String(option))) << option;
    EXPECT_TRUE(help.out.contains("Exit statuses:")) << help.out.toStdString();
}

// The numbers of a table whose rows start "| N |" under heading, in README.
QList<int> readmeStatuses(const QString &heading)
{
    // TARVIK_SOURCE_DIR has to be a string literal defined by the build, since it is joined to the
    // file name at compile time.
    QFile file(QStringLiteral(TARVIK_SOURCE_DIR "/README.md"));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    const QString text = QString::fromUtf8(file.readAll());
    const int at = text.indexOf(heading);
    // A missing heading gives an empty list, which the comparison with the expected statuses then
    // reports.
    if (at < 0)
        return {};
    // The section ends at the next heading of any level, so tables further down do not add their
    // numbers. The search starts behind the heading itself; when no other heading follows, the
    // section runs to the end of the file.
    const int end = text.indexOf("\n#", at + heading.size());
    const QString section = text.mid(at, end < 0 ? -1 : end - at);
    QList<int> out;
    const QRegularExpression row("^\\| (\\d+) \\|", QRegularExpression::MultilineOption);
    for (auto it = row.globalMatch(section); it.hasNext();)
        out << it.next().captured(1).toInt();
    return out;
}

// Compares the exit statuses in three places: the constants, the table in --help and the table in
// README. The numbers come first, then the wording of each row.
TEST(ExitStatuses, HelpAndReadmeListTheSameOnes)
{
    const ToolRun help = runTool(hostPath(), {"--help"});
    ASSERT_TRUE(help.finished);
    const QString table = help.out.mid(help.out.indexOf("Exit statuses:"));
    QList<int> inHelp;
    const QRegularExpression row("^  (\\d+)  ", QRegularExpression::MultilineOption);
    for (auto it = row.globalMatch(table); it.hasNext();)
        inHelp << it.next().captured(1).toInt();
    // The lists are compared element by element, so both tables must give the statuses in this
    // order as well. A new status has to be added here, to the help text and to README.
    const QList<int> all = {exitOk,    exitFailure,        exitUsage,
                            exitPort,  exitValuesNotFresh, exitRequestFailed,
                            exitOutage};
    EXPECT_EQ(inHelp, all) << table.toStdString();
    EXPECT_EQ(readmeStatuses("### Exit statuses"), all);

    // The words too: each row of --help, its lines joined, says what
    // README's row says (without README's backticks).
    QMap<int, QString> helpTexts;
    int status = -1;
    // The first line is the heading "Exit statuses:" itself, so it is skipped. status holds the
    // row being collected, or -1 when there is none.
    for (const QString &line : table.split('\n').mid(1)) {
        const QRegularExpressionMatch m = row.match(line);
        if (m.hasMatch()) {
            status = m.captured(1).toInt();
            // capturedLength() covers the indent, the number and the two spaces after it, so only
            // the words are kept.
            helpTexts[status] = line.mid(m.capturedLength());
        } else if (status >= 0 && line.startsWith("     ")) {
            // A line indented by five or more spaces carries on the row above it, and is joined to
            // it with one space.
            helpTexts[status] += ' ' + line.trimmed();
        } else {
            // Any other line ends the row, so indented text further down the help is not added to
            // the last status.
            status = -1;
        }
    }
    QFile readme(QStringLiteral(TARVIK_SOURCE_DIR "/README.md"));
    ASSERT_TRUE(readme.open(QIODevice::ReadOnly | QIODevice::Text));
    const QString text = QString::fromUtf8(readme.readAll());
    const QString section = text.mid(text.indexOf("### Exit statuses"));
    const QRegularExpression readmeRow("^\\| (\\d+) \\| (.*) \\|$",
                                       QRegularExpression::MultilineOption);
    int compared = 0;
    // This section runs to the end of README, unlike the one in readmeStatuses, so the loop stops
    // after as many rows as there are statuses and leaves later tables alone.
    for (auto it = readmeRow.globalMatch(section); it.hasNext() && compared < all.size();) {
        const QRegularExpressionMatch m = it.next();
        const int n = m.captured(1).toInt();
        // simplified() reduces each run of white space to one space, so line breaks and padding in
        // the help do not count as differences. A status the help lacks gives an empty text and
        // fails here.
        EXPECT_EQ(helpTexts.value(n).simplified().toStdString(),
                  m.captured(2).remove('`').simplified().toStdString())
            << "status " << n;
        ++compared;
    }
    // Catches a README table with too few rows of the expected form, for which the loop would
    // simply end early.
    EXPECT_EQ(compared, all.size());
}

// A command line that must be refused, and a part of the message that must appear on stderr.
struct UsageCase {
    const char *name;
    QStringList arguments;
    QString message;
};

// gtest finds PrintTo by argument-dependent lookup, so it must stand in the same namespace as the
// type it prints.
void PrintTo(const UsageCase &c, std::ostream *os)
{
    *os << c.name;
}

class PollUsage : public ::testing::TestWithParam<UsageCase>
{
};

// No simulator is needed. Every case names /dev/null as its port, which is no serial line, so
// ending with exitUsage instead of exitPort shows that the arguments were judged first.
TEST_P(PollUsage, IsRefusedBeforeTheLineIsOpened)
{
    const ToolRun run = runHost(GetParam().arguments);
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, exitUsage);
    EXPECT_TRUE(run.err.contains(GetParam().message)) << run.err.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Host, PollUsage,
    ::testing::Values(
        UsageCase{"unknownFormat",
                  {"poll", "-f", "oct", "-p", "/dev/null", "7:1"},
                  "--format: expected dec, hex, signed, bin, u32, i32 or float, not 'oct'"},
        UsageCase{"wordOrderWithoutPairs",
                  {"poll", "--word-order", "high-first", "-p", "/dev/null", "7:1"},
                  "--word-order applies to --format u32, i32 and float only"},
        UsageCase{"unknownWordOrder",
                  {"poll", "-f", "u32", "--word-order", "middle", "-p", "/dev/null", "7:1"},
                  "--word-order: expected low-first or high-first"},
        UsageCase{"csvOutsidePoll",
                  {"read", "--csv", "x.csv", "-p", "/dev/null", "7:1"},
                  "--csv applies to poll only"},
        UsageCase{"targetTwice", {"poll", "-p", "/dev/null", "7:1", "7:1"}, "'7:1' is given twice"},
        UsageCase{"maxAgeZero",
                  {"poll", "--max-age", "0", "-p", "/dev/null", "7:1"},
                  "--max-age: expected"},
        UsageCase{
            "unknownShortOption", {"poll", "-x", "-p", "/dev/null", "7:1"}, "Unknown option 'x'"},
        // Not the short options 7, : and 1 it would be taken apart into.
        UsageCase{"negativeTarget",
                  {"poll", "-p", "/dev/null", "-7:1"},
                  "'-7:1' is not an option, and no target is negative: a target is "
                  "AREA:ADDRESS[:COUNT] (7:1) or a configured NAME"},
        UsageCase{"negativeWriteTarget",
                  {"write", "-p", "/dev/null", "-7:1=5"},
                  "'-7:1=5' is not an option, and no target is negative"},
        UsageCase{"noTargetsNoConfig", {"poll", "-p", "/dev/null"}, "or targets such as 7:10:4"}),
    [](const ::testing::TestParamInfo<UsageCase> &info) { return std::string(info.param.name); });

struct TerminalSize {
    const char *name;
    int columns;
    int rows;
};

void PrintTo(const TerminalSize &c, std::ostream *os)
{
    *os << c.name;
}

class LiveTable : public ::testing::TestWithParam<TerminalSize>
{
};

// Runs the live table on a terminal of the given size, splits the raw output into its redraws and
// measures each one, escape sequences taken off.
TEST_P(LiveTable, FitsTheTerminalAndRedrawsInPlace)
{
    Simulator sim;
    QString error;
    // The counter in word 0 of area 7 changes while the poll runs, so the table has something new
    // to draw.
    ASSERT_TRUE(sim.start({"--set", patternHex(), "--counter", "7:0", "--tick", "20"}, &error))
        << error.toStdString();
    const TerminalSize &size = GetParam();
    // The rows are too long for a small terminal: 30 words take at least 30 digits and 29 spaces,
    // which is 59 columns and more than the narrow case has.
    const ToolRun run = runHostOnTerminal({"-p", sim.port(), "poll", "7:0:30", "0:0:40", "8:4",
                                           "--duration", "1", "--interval", "100"},
                                          size.columns, size.rows);
    sim.stop();
    ASSERT_TRUE(run.finished);
    ASSERT_EQ(run.exitCode, exitOk) << run.err.toStdString();

    // No clearing of the screen or of whole lines: each redraw starts at
    // the top left corner and clears only behind each line and below.
    EXPECT_FALSE(run.out.contains("\x1b[2J"));
    EXPECT_FALSE(run.out.contains("\x1b[2K"));
    // ESC [H moves the cursor to the top left corner, so each piece between two of them is one
    // complete redraw.
    const QStringList frames = run.out.split("\x1b[H", Qt::SkipEmptyParts);
    ASSERT_GE(frames.size(), 3) << run.out.toStdString();
    for (const QString &frame : frames) {
        ASSERT_TRUE(frame.endsWith("\x1b[J")) << frame.toStdString();
        // The three characters taken off are ESC [J, which clears from the cursor to the end of
        // the screen.
        const QStringList lines = frame.chopped(3).split("\r\n", Qt::SkipEmptyParts);
        // Fewer lines than the terminal has rows: a line feed on the bottom row would scroll the
        // screen, and the next redraw would no longer cover the old picture.
        EXPECT_LT(lines.size(), size.rows) << frame.toStdString();
        for (const QString &line : lines) {
            ASSERT_TRUE(line.endsWith("\x1b[K")) << line.toStdString();
            // Without the three characters of ESC [K, a line must stay shorter than the terminal
            // is wide, or it could wrap and push the rows below it down.
            EXPECT_LT(line.size() - 3, size.columns) << line.toStdString();
        }
    }
    // The last picture: the settings line first, every row fresh.
    const QString last = frames.last();
    EXPECT_TRUE(last.startsWith("port " + sim.port())) << last.toStdString();
    for (const char *row : {"7:0:30 ", "0:0:40 ", "8:4 "}) {
        // The line break in front ties the name to the start of a row. It can be required of every
        // row because the settings line always comes before them.
        const QRegularExpression fresh(QStringLiteral("\r\n%1 +area [0-9] at [0-9]+ +fresh ")
                                           .arg(QRegularExpression::escape(row).trimmed()));
        EXPECT_TRUE(fresh.match(last).hasMatch()) << row << "\n" << last.toStdString();
    }
}

// gtest accepts only letters, digits and underscores in these names, so each case has a plain word
// for its name instead of its size.
INSTANTIATE_TEST_SUITE_P(Host, LiveTable,
                         ::testing::Values(TerminalSize{"standard", 80, 24},
                                           TerminalSize{"narrow", 50, 40},
                                           TerminalSize{"wide", 200, 30}),
                         [](const ::testing::TestParamInfo<TerminalSize> &info) {
                             return std::string(info.param.name);
                         });

} // namespace
