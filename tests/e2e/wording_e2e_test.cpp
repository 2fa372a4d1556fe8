// Counts in the right number, verbs that agree with their ranges, and the
// station of every row when several stations share the line.
#include "e2e_config.h"
#include "exit_status.h"
#include "tool_process.h"

#include <QtCore/QRegularExpression>

#include <gtest/gtest.h>

using namespace e2e;

namespace
{

// Runs a read against a simulator that never answers, so that one lost exchange gives counts of
// one and of several in the same summary line.
TEST(Wording, OneOfAThingIsSingular)
{
    Simulator sim;
    QString error;
    ASSERT_TRUE(sim.start({"--no-reply", "1"}, &error)) << error.toStdString();
    Settings settings;
    settings.replyTimeoutMs = 50;
    Scratch scratch;
    const QString config = scratch.write("host.json", hostConfig(sim.port(), {}, settings));
    const ToolRun run = runHost({"--quiet", "read", "--config", config, "7:0"});
    const QJsonObject report = sim.stop();
    // The first try and two retries make the three unanswered frames; after the third the exchange
    // is given up and counted as one drop.
    ASSERT_TRUE(run.finished);
    // One exchange of three frames, none answered.
    EXPECT_EQ(report.value("injected").toObject().value("no_reply").toInt(), 3);
    EXPECT_TRUE(run.out.contains("line: 1 exchange (")) << run.out.toStdString();
    EXPECT_TRUE(run.out.contains("0 good and 3 failed replies, 2 retries, 1 drop, "))
        << run.out.toStdString();
    // The leading word boundary keeps a count such as 11 from matching, so only a bare 1 before a
    // plural fails.
    EXPECT_FALSE(run.out.contains(QRegularExpression("\\b1 (exchanges|drops|bytes|settles)\\b")))
        << run.out.toStdString();
}

// No simulator is needed, since both runs expect a refusal message. 7:63:2 starts on word 63, the
// last one in reach, and runs on to 64, so the message has to name both ends and use the plural
// verb.
TEST(Wording, ARangeOfSeveralLie)
{
    const ToolRun run = runHost({"--port", "/dev/null", "read", "7:63:2", "7:64"});
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, exitUsage);
    EXPECT_TRUE(run.err.contains("area 7 words 63..64 lie beyond the reach"))
        << run.err.toStdString();
    const ToolRun one = runHost({"--port", "/dev/null", "read", "7:64"});
    EXPECT_TRUE(one.err.contains("area 7 word 64 lies beyond the reach")) << one.err.toStdString();
}

TEST(Wording, AMultiStationTableShowsEachRowsStation)
{
    Simulator sim;
    QString error;
    ASSERT_TRUE(sim.start({"--set", "0x80=2A00"}, &error)) << error.toStdString();
    Settings settings;
    settings.multiStation = 1;
    Scratch scratch;
    const QString config =
        scratch.write("host.json", hostConfig(sim.port(), {{"answer", 7, "0", 1}}, settings));
    const ToolRun run = runHost({"--quiet", "poll", "--once", "--config", config});
    sim.stop();
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, exitOk) << run.err.toStdString();
    // The pattern allows any column width and stops at the state, so the value shown is not
    // checked.
    EXPECT_TRUE(run.out.contains(QRegularExpression("answer +station 1 area 7 at 0 +fresh")))
        << run.out.toStdString();
}

} // namespace
