// The poller's habits against the simulator: a poll cycle period (--rate),
// 32-bit and float writes, a display format per variable, several stations
// on the command line.
#include "e2e_config.h"
#include "exit_status.h"
#include "tool_process.h"

#include <QtCore/QJsonArray>

#include <gtest/gtest.h>

using namespace e2e;

namespace
{

class PollerHabits : public ::testing::Test
{
  protected:
    void start(const QStringList &simArguments = {})
    {
        QString error;
        ASSERT_TRUE(sim.start(simArguments, &error)) << error.toStdString();
    }
    QString configWith(const QList<Variable> &variables, const Settings &settings = Settings())
    {
        return scratch.write("host.json", hostConfig(sim.port(), variables, settings));
    }

    Simulator sim;
    Scratch scratch;
};

// One variable, so one exchange is one turn of the read list.
TEST_F(PollerHabits, RateSpacesTheCyclesOfTheReadList)
{
    start();
    const QString config = configWith({{"speed", 7, "10", 1}});
    struct Case {
        QStringList rate;
        int fewest;
        int most;
    };
    // Two seconds: with --rate 250 at most 8 turns start (at 0, 250, ...,
    // 1750 ms); without it the line allows hundreds.
    const Case cases[] = {{{"--rate", "250"}, 3, 9}, {{"-l", "250"}, 3, 9}, {{}, 10, 1000000}};
    for (const Case &c : cases) {
        const ToolRun run = runHost(
            QStringList{"--quiet", "poll", "--json", "--config", config, "--duration", "2"} +
            c.rate);
        ASSERT_TRUE(run.finished);
        EXPECT_EQ(run.exitCode, exitOk) << run.err.toStdString();
        const int turns = run.json().value("stats").toObject().value("exchanges").toInt();
        EXPECT_GE(turns, c.fewest) << c.rate.join(' ').toStdString();
        EXPECT_LE(turns, c.most) << c.rate.join(' ').toStdString();
    }
}

TEST_F(PollerHabits, RateIsAPositiveWholeNumberOfMilliseconds)
{
    start();
    const QString config = configWith({{"speed", 7, "10", 1}});
    for (const char *bad : {"0", "-5", "1.5", "nan", "3600001"}) {
        const ToolRun run =
            runHost({"--quiet", "poll", "--once", "--config", config, "--rate", bad});
        ASSERT_TRUE(run.finished);
        EXPECT_EQ(run.exitCode, exitUsage) << bad;
        EXPECT_TRUE(run.err.contains("--rate")) << run.err.toStdString();
    }
    const ToolRun read = runHost({"--quiet", "read", "--config", config, "--rate", "100", "speed"});
    EXPECT_EQ(read.exitCode, exitUsage);
    EXPECT_TRUE(read.err.contains("--rate applies to poll only")) << read.err.toStdString();
}

} // namespace
