// What a run leaves on the record: --csv keeps writing lines while the port
// is gone, with the values' states; --trace-file holds the trace; stats and
// journal with nothing to poll say what they need.
#include "e2e_config.h"
#include "exit_status.h"
#include "tool_process.h"

#include <QtCore/QFile>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <ostream>
#include <unistd.h>

using namespace e2e;

namespace
{

QStringList linesOf(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    return QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
}

TEST(CsvThroughAnOutage, HasALineEveryIntervalWhileThePortIsGone)
{
    Simulator sim;
    QString error;
    ASSERT_TRUE(sim.start({"--set", "0x80=2A00"}, &error)) << error.toStdString();
    Scratch scratch;
    const QString csv = scratch.path("poll.csv");
    LiveProcess host;
    ASSERT_TRUE(
        host.start(hostPath(), {"--library", libraryPath(), "-q", "-p", sim.port(), "poll", "7:0",
                                "0:0", "--max-age", "1", "--interval", "200", "--csv", csv}));
    ASSERT_TRUE(host.waitForOutput("7:0  = 42")) << host.err().toStdString();
    ::usleep(300 * 1000);
    // The port goes; its number is held so that no other simulator takes it.
    const int held = ::open(sim.port().toLocal8Bit().constData(), O_RDWR | O_NOCTTY);
    ASSERT_GE(held, 0);
    sim.stop();
    const bool lost = host.waitForError("line lost on " + sim.port());
    // Three seconds without the port, then the end.
    ::usleep(3000 * 1000);
    const int status = host.terminate();
    ::close(held);
    ASSERT_TRUE(lost) << host.err().toStdString();
    EXPECT_EQ(status, exitPort);

    const QStringList lines = linesOf(csv);
    ASSERT_GE(lines.size(), 2);
    EXPECT_EQ(lines.at(0), "time,seconds,7:0,0:0,stale");
    double lastGood = -1.0;
    QList<double> outage;
    int staleAtTheEnd = 0;
    for (int i = 1; i < lines.size(); ++i) {
        const QStringList cells = lines.at(i).split(',');
        ASSERT_EQ(cells.size(), 5) << lines.at(i).toStdString();
        // Each value is a number while fresh, an empty cell named with its
        // state in the last column while the port is gone: "port lost", or
        // "max age" once a value the loss did not mark is a second old.
        QStringList stale;
        QStringList states = cells.at(4).split("; ", Qt::SkipEmptyParts);
        for (int v = 0; v < 2; ++v) {
            const QString name = v == 0 ? "7:0" : "0:0";
            if (cells.at(2 + v).isEmpty()) {
                stale << name;
                ASSERT_FALSE(states.isEmpty()) << lines.at(i).toStdString();
                const QString state = states.takeFirst();
                EXPECT_TRUE(state == name + " (port lost)" || state == name + " (max age)")
                    << lines.at(i).toStdString();
            } else {
                EXPECT_EQ(cells.at(2 + v), v == 0 ? "42" : "0") << lines.at(i).toStdString();
            }
        }
        EXPECT_TRUE(states.isEmpty()) << lines.at(i).toStdString();
        staleAtTheEnd = stale.size();
        if (stale.isEmpty()) {
            EXPECT_TRUE(outage.isEmpty()) << "fresh without a port: " << lines.at(i).toStdString();
            lastGood = cells.at(1).toDouble();
        } else {
            outage << cells.at(1).toDouble();
        }
    }
    ASSERT_GE(lastGood, 0.0);
    // From the loss to the end (about 3 s) a line at least every interval,
    // with some slack for a busy machine.
    ASSERT_GE(outage.size(), 5) << lines.join('\n').toStdString();
    EXPECT_LT(outage.first() - lastGood, 0.6);
    EXPECT_EQ(staleAtTheEnd, 2) << lines.join('\n').toStdString();
    for (int i = 1; i < outage.size(); ++i)
        EXPECT_LT(outage.at(i) - outage.at(i - 1), 0.6) << lines.join('\n').toStdString();
    EXPECT_GT(outage.last() - lastGood, 2.5) << lines.join('\n').toStdString();
}

struct TraceCase {
    const char *name;
    bool alsoOnStderr; // --trace as well as --trace-file
};

// Printed by its name: the test's name holds still from run to run.
void PrintTo(const TraceCase &c, std::ostream *os)
{
    *os << c.name;
}

class TraceFile : public ::testing::TestWithParam<TraceCase>
{
};

TEST_P(TraceFile, HoldsEveryFrameWithItsTime)
{
    Simulator sim;
    QString error;
    ASSERT_TRUE(sim.start({"--set", "0x80=2A00"}, &error)) << error.toStdString();
    Scratch scratch;
    const QString path = scratch.path("trace.txt");
    QStringList arguments{"-q", "-p", sim.port(), "--trace-file", path, "poll", "--once", "7:0"};
    if (GetParam().alsoOnStderr)
        arguments << "-t";
    const ToolRun run = runHost(arguments);
    const QJsonObject report = sim.stop();
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, exitOk) << run.err.toStdString();
    const QStringList lines = linesOf(path);
    const int frames = sumOf(report.value("frames").toObject());
    ASSERT_GT(frames, 0);
    EXPECT_EQ(lines.size(), frames) << lines.join('\n').toStdString();
    for (const QString &line : lines) {
        const int space = line.indexOf(' ');
        EXPECT_TRUE(QDateTime::fromString(line.left(space), Qt::ISODateWithMs).isValid())
            << line.toStdString();
        EXPECT_TRUE(line.mid(space + 1).startsWith("tx ")) << line.toStdString();
    }
    EXPECT_TRUE(lines.last().contains("read words area 7 at 0, 1 words: good"))
        << lines.join('\n').toStdString();
    const QStringList onStderr = run.err.split('\n').filter("tarvik-host: tx ");
    EXPECT_EQ(onStderr.size(), GetParam().alsoOnStderr ? lines.size() : 0) << run.err.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Host, TraceFile,
                         ::testing::Values(TraceCase{"fileOnly", false},
                                           TraceCase{"fileAndStderr", true}),
                         [](const ::testing::TestParamInfo<TraceCase> &info) {
                             return std::string(info.param.name);
                         });

TEST(TraceFile, ThatCannotBeWrittenIsRefusedBeforeAnythingIsSent)
{
    Simulator sim;
    QString error;
    ASSERT_TRUE(sim.start({}, &error)) << error.toStdString();
    const ToolRun run = runHost({"-q", "-p", sim.port(), "--trace-file", "/nonexistent/dir/t.txt",
                                 "poll", "--once", "7:0"});
    const QJsonObject report = sim.stop();
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, exitFailure);
    EXPECT_TRUE(run.err.contains("--trace-file: cannot write /nonexistent/dir/t.txt"))
        << run.err.toStdString();
    EXPECT_EQ(sumOf(report.value("frames").toObject()), 0);
}

// stats and journal poll the configured variables: without a
// configuration they say so, in JSON too, and send nothing.
class NothingToPoll : public ::testing::TestWithParam<const char *>
{
};

TEST_P(NothingToPoll, IsRefusedWithWhatTheCommandNeeds)
{
    Simulator sim;
    QString error;
    ASSERT_TRUE(sim.start({}, &error)) << error.toStdString();
    const ToolRun run = runHost({"-p", sim.port(), GetParam(), "--duration", "0.5", "--json"});
    const QJsonObject report = sim.stop();
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, exitUsage) << run.out.toStdString();
    EXPECT_TRUE(run.err.contains(
        QStringLiteral("%1 needs --config with the variables to poll").arg(GetParam())))
        << run.err.toStdString();
    EXPECT_EQ(run.json().value("exitStatus").toInt(), exitUsage) << run.out.toStdString();
    EXPECT_TRUE(run.json().value("error").toString().contains("needs --config"));
    EXPECT_EQ(sumOf(report.value("frames").toObject()), 0);
}

INSTANTIATE_TEST_SUITE_P(Host, NothingToPoll, ::testing::Values("stats", "journal"));

} // namespace
