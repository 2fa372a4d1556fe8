// read and write with a configuration send their own requests and nothing
// else, so each request's fate is its own; --poll-config adds the cyclic
// polling of the configured variables, as a panel would run it.
#include "e2e_config.h"
#include "exit_status.h"
#include "tool_process.h"

#include <gtest/gtest.h>

#include <QtCore/QRegularExpression>

using namespace e2e;

namespace
{

const QList<Variable> configured = {
    {"speed", 7, "10", 1}, {"big", 7, "20", 2}, {"lamp", 0, "3", 1}};

class RequestScope : public ::testing::Test
{
  protected:
    void start(const QStringList &simArguments)
    {
        QString error;
        ASSERT_TRUE(sim.start(simArguments, &error)) << error.toStdString();
        Settings settings;
        settings.replyTimeoutMs = 100;
        config = scratch.write("host.json", hostConfig(sim.port(), configured, settings));
    }
    int framesOf(const QJsonObject &report, const char *kind) const
    {
        return report.value("frames").toObject().value(QLatin1String(kind)).toInt();
    }

    Simulator sim;
    Scratch scratch;
    QString config;
};

TEST_F(RequestScope, ALoneWriteOnADeadLineReportsItsOwnFailure)
{
    start({"--no-reply", "1"});
    const ToolRun run = runHost({"--quiet", "write", "--config", config, "speed=7"});
    const QJsonObject report = sim.stop();
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, exitRequestFailed);
    EXPECT_TRUE(run.out.startsWith("speed=7: failed: nothing received (code 43)"))
        << run.out.toStdString();
    // The fault was injected: no frame the simulator saw was answered.
    EXPECT_EQ(report.value("injected").toObject().value("no_reply").toInt(), 3);
}

TEST_F(RequestScope, PollConfigBringsTheCyclicReadsBack)
{
    start({"--no-reply", "1"});
    const ToolRun run =
        runHost({"--quiet", "write", "--poll-config", "--config", config, "speed=7"});
    sim.stop();
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, exitRequestFailed);
    // The configured variables were polled beside the write: the line saw
    // their exchanges too. Which went first falls as the host starts: a
    // read-list exchange dropped first purges the write, else the write
    // fails in its own exchange.
    EXPECT_TRUE(run.out.startsWith("speed=7: purged: another exchange was dropped before it was "
                                   "sent") ||
                run.out.startsWith("speed=7: failed: nothing received (code 43)"))
        << run.out.toStdString();
    EXPECT_TRUE(run.out.contains(QRegularExpression("line: ([2-9]|[1-9][0-9]+) exchanges")))
        << run.out.toStdString();
}

TEST_F(RequestScope, AReadSendsOnlyItsOwnFrames)
{
    start({});
    const ToolRun run = runHost({"--quiet", "read", "--config", config, "speed"});
    const QJsonObject report = sim.stop();
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, exitOk) << run.err.toStdString();
    EXPECT_EQ(framesOf(report, "word_read"), 1) << run.out.toStdString();
    // lamp, a configured bit, was not read.
    EXPECT_EQ(framesOf(report, "bit_read"), 0);
    EXPECT_EQ(framesOf(report, "word_write") + framesOf(report, "byte_write"), 0);
}

TEST_F(RequestScope, AReadWithPollConfigAlsoReadsTheConfiguredVariables)
{
    start({});
    const ToolRun run = runHost({"--quiet", "read", "--poll-config", "--config", config, "speed"});
    const QJsonObject report = sim.stop();
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, exitOk) << run.err.toStdString();
    EXPECT_GE(framesOf(report, "bit_read"), 1);
}

TEST_F(RequestScope, PollConfigIsRefusedByTheCommandsThatPollAnyway)
{
    start({});
    const ToolRun run = runHost({"--quiet", "poll", "--once", "--poll-config", "--config", config});
    sim.stop();
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, exitUsage);
    EXPECT_TRUE(run.err.contains("--poll-config applies to read and write only"))
        << run.err.toStdString();
}

} // namespace
