// The live table on real terminals of 60x15, 80x24 and 200x50 (tmux): the
// value rows are kept before the status lines, the columns fit
// multi-station targets, the summary after Ctrl-C lists every variable, and
// a trace on the same terminal leaves the table readable.
#include "e2e_config.h"
#include "exit_status.h"
#include "tool_process.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QProcess>
#include <QtCore/QRegularExpression>
#include <QtCore/QStandardPaths>

#include <gtest/gtest.h>

#include <ostream>
#include <unistd.h>

using namespace e2e;

namespace
{

// A detached tmux session of a fixed size on a server of its own.
class Tmux
{
  public:
    Tmux(int columns, int rows) : columns(columns), rows(rows)
    {
        static int serial = 0;
        socket = QStringLiteral("tarvik-e2e-%1-%2").arg(::getpid()).arg(++serial);
    }
    ~Tmux() { tmux({"kill-server"}); }

    // Runs command (program and arguments) in the session; when it ends the
    // pane says "exit status N" and stays.
    bool start(const QStringList &command)
    {
        QStringList quoted;
        for (const QString &word : command)
            quoted << "'" + QString(word).replace("'", "'\\''") + "'";
        const QString shell = quoted.join(' ') + "; echo \"exit status $?\"; sleep 600";
        return tmux({"new-session", "-d", "-x", QString::number(columns), "-y",
                     QString::number(rows), shell});
    }
    // The screen now, a line per row, trailing blanks cut.
    QStringList screen() { return lines({"capture-pane", "-p"}); }
    // Everything the pane received that is still on the screen or in its
    // history, lines the terminal wrapped joined again.
    QStringList history() { return lines({"capture-pane", "-p", "-J", "-S", "-", "-E", "-"}); }
    void interrupt() { tmux({"send-keys", "C-c"}); }
    // Waits until some line of the screen matches.
    bool waitFor(const QRegularExpression &pattern, int timeoutMs = 20000)
    {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < timeoutMs) {
            for (const QString &line : screen()) {
                if (pattern.match(line).hasMatch())
                    return true;
            }
            ::usleep(100 * 1000);
        }
        return false;
    }

    const int columns;
    const int rows;

  private:
    bool tmux(const QStringList &arguments, QString *out = nullptr)
    {
        QProcess p;
        p.start("tmux", QStringList{"-L", socket} + arguments);
        const bool ok = p.waitForFinished(10000) && p.exitCode() == 0;
        if (out)
            *out = QString::fromLocal8Bit(p.readAllStandardOutput());
        return ok;
    }
    QStringList lines(const QStringList &arguments)
    {
        QString out;
        tmux(arguments, &out);
        QStringList all = out.split('\n');
        for (QString &line : all) {
            while (line.endsWith(' '))
                line.chop(1);
        }
        while (!all.isEmpty() && all.last().isEmpty())
            all.removeLast();
        return all;
    }
    QString socket;
};

struct TerminalSize {
    const char *name;
    int columns;
    int rows;
    int valueRowsLive; // value rows the live picture shows of 24
    bool traceShown;   // room is left for trace lines under the table
};

// Printed by its name: the test's name holds still from run to run.
void PrintTo(const TerminalSize &c, std::ostream *os)
{
    *os << c.name;
}

class LiveView : public ::testing::TestWithParam<TerminalSize>
{
  protected:
    void SetUp() override
    {
        ASSERT_FALSE(QStandardPaths::findExecutable("tmux").isEmpty())
            << "these tests need tmux (scripts/deps base installs it)";
        QString error;
        ASSERT_TRUE(sim.start({"--counter", "7:0", "--tick", "50"}, &error)) << error.toStdString();
        QList<Variable> variables;
        static QList<QByteArray> names;
        static QList<QByteArray> addresses;
        names.clear();
        addresses.clear();
        for (int i = 0; i < 24; ++i) {
            names << QStringLiteral("var%1").arg(i, 2, 10, QLatin1Char('0')).toLatin1();
            addresses << QByteArray::number(i * 2);
        }
        for (int i = 0; i < 24; ++i)
            variables.append(
                {names.at(i).constData(), i % 2 == 0 ? 7 : 8, addresses.at(i).constData(), 2, 1});
        Settings settings;
        settings.multiStation = 1;
        config = scratch.write("host.json", hostConfig(sim.port(), variables, settings));
    }
    void TearDown() override { sim.stop(); }

    Simulator sim;
    Scratch scratch;
    QString config;
};

const QRegularExpression valueRow(QStringLiteral("^var[0-9][0-9] "));

int valueRows(const QStringList &lines)
{
    int n = 0;
    for (const QString &line : lines)
        n += valueRow.match(line).hasMatch() ? 1 : 0;
    return n;
}

TEST_P(LiveView, KeepsTheValueRowsAndListsEveryVariableAfterCtrlC)
{
    const TerminalSize &size = GetParam();
    Tmux terminal(size.columns, size.rows);
    ASSERT_TRUE(terminal.start(hostCommand({"poll", "--config", config, "--interval", "100"})));
    ASSERT_TRUE(terminal.waitFor(QRegularExpression("^var00 .* fresh ")))
        << terminal.screen().join('\n').toStdString();
    ::usleep(300 * 1000);

    const QStringList live = terminal.screen();
    const QString picture = live.join('\n');
    EXPECT_LT(live.size(), size.rows) << picture.toStdString();
    EXPECT_EQ(valueRows(live), size.valueRowsLive) << picture.toStdString();
    // The where column holds "station 1 area 8 at 46": state, age and
    // values stay under their heads.
    int heads = -1;
    for (const QString &line : live) {
        if (line.startsWith("name "))
            heads = line.indexOf(" state ") + 1;
    }
    ASSERT_GT(heads, 0) << picture.toStdString();
    for (const QString &line : live) {
        if (valueRow.match(line).hasMatch()) {
            EXPECT_EQ(line.indexOf(" fresh ") + 1, heads) << picture.toStdString();
            EXPECT_TRUE(line.contains(QRegularExpression(" station 1 area [78] at [0-9]+ ")))
                << line.toStdString();
        }
    }

    terminal.interrupt();
    ASSERT_TRUE(terminal.waitFor(QRegularExpression("^exit status ")));
    const QStringList all = terminal.history();
    // The final table: the last column heads, then every variable once.
    int last = -1;
    for (int i = 0; i < all.size(); ++i) {
        if (all.at(i).startsWith("name "))
            last = i;
    }
    ASSERT_GE(last, 0);
    const QStringList summary = all.mid(last);
    for (int i = 0; i < 24; ++i) {
        const QString name = QStringLiteral("var%1 ").arg(i, 2, 10, QLatin1Char('0'));
        EXPECT_EQ(summary.filter(QRegularExpression("^" + name)).size(), 1)
            << name.toStdString() << "\n"
            << summary.join('\n').toStdString();
    }
    EXPECT_TRUE(summary.contains("exit status 0")) << summary.join('\n').toStdString();
}

TEST_P(LiveView, ATraceOnTheSameTerminalLeavesTheTableReadable)
{
    const TerminalSize &size = GetParam();
    Tmux terminal(size.columns, size.rows);
    ASSERT_TRUE(
        terminal.start(hostCommand({"poll", "--config", config, "--interval", "100", "-t"})));
    ASSERT_TRUE(terminal.waitFor(QRegularExpression("^var00 .* fresh ")))
        << terminal.screen().join('\n').toStdString();
    ::usleep(500 * 1000);

    const QStringList live = terminal.screen();
    const QString picture = live.join('\n');
    EXPECT_LT(live.size(), size.rows) << picture.toStdString();
    EXPECT_EQ(valueRows(live), size.valueRowsLive) << picture.toStdString();
    EXPECT_TRUE(live.filter("tarvik-host: ").isEmpty()) << picture.toStdString();
    // With room to spare the latest frames are shown under the table,
    // each in one row with its decoding at the end.
    const QStringList frames = live.filter(QRegularExpression("^tx "));
    EXPECT_EQ(!frames.isEmpty(), size.traceShown) << picture.toStdString();
    for (const QString &frame : frames) {
        EXPECT_LT(frame.size(), size.columns);
        EXPECT_TRUE(frame.contains(QRegularExpression("\\| (probe before )?read words area [78] "
                                                      "at [0-9]+, [0-9]+ words: good")))
            << frame.toStdString();
    }

    terminal.interrupt();
    ASSERT_TRUE(terminal.waitFor(QRegularExpression("^exit status ")));
    const QString all = terminal.history().join('\n');
    // After the final table the host says the trace was only shown live.
    const int table = all.lastIndexOf("\nname ");
    const int said = all.indexOf("trace lines were shown only in the live table");
    EXPECT_GT(said, table) << all.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Terminals, LiveView,
                         ::testing::Values(TerminalSize{"small", 60, 15, 12, false},
                                           TerminalSize{"standard", 80, 24, 21, false},
                                           TerminalSize{"wide", 200, 50, 24, true}),
                         [](const ::testing::TestParamInfo<TerminalSize> &info) {
                             return std::string(info.param.name);
                         });

} // namespace
