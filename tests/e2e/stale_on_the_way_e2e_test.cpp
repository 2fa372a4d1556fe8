// A run during which some value was stale, for whatever reason, never ends
// in status 0: on a lossy line the station fails now and then (an exchange
// dropped) and the values read before are stale until read again, however
// short the time without a good reply.
#include "e2e_config.h"
#include "exit_status.h"
#include "tool_process.h"

#include <gtest/gtest.h>

using namespace e2e;

namespace
{

TEST(StaleOnTheWay, AStationFailingDuringTheRunIsNotExitStatusZero)
{
    Simulator sim;
    QString error;
    ASSERT_TRUE(
        sim.start({"--set", "0x80=2A00", "--corrupt", "0.4:3", "--bad-checksum", "0.3:4"}, &error))
        << error.toStdString();
    Scratch scratch;
    const QString config = scratch.write(
        "host.json", hostConfig(sim.port(), {{"answer", 7, "0", 1}, {"next", 7, "1", 1}}));
    // A maximum age far beyond the run: only the failing station can make
    // the values stale.
    const ToolRun run = runHost(
        {"--quiet", "poll", "--config", config, "--json", "--duration", "3", "--max-age", "600"});
    const QJsonObject report = sim.stop();
    ASSERT_TRUE(run.finished);
    const QJsonObject injected = report.value("injected").toObject();
    EXPECT_GT(injected.value("corrupt").toInt() + injected.value("bad_checksum").toInt(), 10);
    const QJsonObject outage = run.json().value("stats").toObject().value("outage").toObject();
    // Drops after the first good replies: the station failed.
    ASSERT_GE(outage.value("droppedExchanges").toInt(), 2) << run.out.toStdString();
    EXPECT_NE(run.exitCode, exitOk) << run.err.toStdString();
    if (run.exitCode == exitOutage)
        EXPECT_TRUE(run.err.contains("values were stale during the run because their station "
                                     "failed (dropped an exchange) after they were read: answer, "
                                     "next"))
            << run.err.toStdString();
    else
        EXPECT_EQ(run.exitCode, exitValuesNotFresh) << "stale at the end";
    EXPECT_EQ(run.json().value("exitStatus").toInt(), run.exitCode);
}

} // namespace
