// Polling over a real pseudo-terminal: what tarvik-host shows is what the
// simulated controller holds, in every operating mode.
#include "e2e_config.h"
#include "exit_status.h"
#include "tool_process.h"

#include <gtest/gtest.h>

using namespace e2e;

namespace
{

// Every bit area and every word area, at odd places: word-and-bit address
// texts, ranges that share bytes, the last words of area 8 and of the
// memory, and the overlap of bit area 1 with word area 7 at 0x80.
const QList<Variable> everyArea = {
    {"b0", 0, "12A", 3},   {"b1", 1, "3", 10}, {"b2", 2, "25", 12},   {"b3", 3, "10", 16},
    {"b4", 4, "7F", 9},    {"b5", 5, "12", 5}, {"b6", 6, "100", 20},  {"w7", 7, "3", 4},
    {"w7end", 7, "62", 2}, {"w8", 8, "0", 6},  {"w8end", 8, "47", 1}, {"w9", 9, "5", 3},
};

struct Mode {
    const char *name;
    int multiStation;
    int relayMode;
    int blockSize = 32; // 1: every variable cut into blocks of one word or byte
};

// CTest names the test by this: what the case is, not its bytes.
void PrintTo(const Mode &c, std::ostream *os)
{
    *os << c.name;
}

class PollTest : public ::testing::TestWithParam<Mode>
{
  protected:
    void SetUp() override
    {
        QStringList args{"--set", patternHex()};
        if (GetParam().relayMode)
            args << "--relay";
        QString error;
        ASSERT_TRUE(sim.start(args, &error)) << error.toStdString();
    }

    Simulator sim;
    Scratch scratch;
};

TEST_P(PollTest, PolledValuesEqualTheControllerMemory)
{
    Settings settings;
    settings.multiStation = GetParam().multiStation;
    settings.relayMode = GetParam().relayMode;
    settings.blockSize = GetParam().blockSize;
    QList<Variable> variables = everyArea;
    if (settings.multiStation) {
        // A second station: the same link, its own cells in the image.
        variables.append({"w7s2", 7, "3", 4, 2});
        variables.append({"b2s2", 2, "25", 12, 2});
    }
    const QString config = scratch.write("host.json", hostConfig(sim.port(), variables, settings));

    const ToolRun run = runHost({"poll", "--config", config, "--once", "--json"});
    const QJsonObject report = sim.stop();
    ASSERT_TRUE(run.finished);
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();

    const ControllerModel memory = Simulator::memoryOf(report);
    const QJsonObject values = run.json().value("values").toObject();
    const QJsonObject states = run.json().value("states").toObject();
    for (const Variable &v : variables) {
        const QList<int> expected = expectedValues(memory, v);
        ASSERT_EQ(expected.size(), v.count) << v.name;
        EXPECT_EQ(numbers(values.value(v.name)), expected) << v.name;
        // Every bit or word of it was covered by a good reply of the read
        // list, whatever blocks the driver cut it into.
        const QJsonObject state = states.value(v.name).toObject();
        EXPECT_EQ(state.value("state").toString(), "fresh") << v.name;
        EXPECT_GE(state.value("ageMs").toInt(-1), 0) << v.name;
    }

    const QJsonObject stats = run.json().value("stats").toObject();
    EXPECT_EQ(stats.value("readRequestsAnswered").toInt(), stats.value("readRequests").toInt());
    EXPECT_EQ(stats.value("failedReplies").toInt(), 0);
    // Every frame the host sent was seen by the controller as a valid one.
    const QJsonObject frames = report.value("frames").toObject();
    EXPECT_EQ(frames.value("invalid").toInt(), 0);
    EXPECT_EQ(sumOf(frames), stats.value("frames").toInt());
    EXPECT_EQ(frames.value(settings.relayMode ? "probe" : "relay_read").toInt(), 0);
}

INSTANTIATE_TEST_SUITE_P(Modes, PollTest,
                         ::testing::Values(Mode{"link", 0, 0}, Mode{"multiStation", 1, 0},
                                           Mode{"relay", 0, 1}, Mode{"smallBlocks", 0, 0, 1},
                                           Mode{"multiStationSmallBlocks", 1, 0, 1}),
                         [](const ::testing::TestParamInfo<Mode> &info) {
                             return std::string(info.param.name);
                         });

TEST(PollLive, ValuesThatChangeByThemselvesAreFollowed)
{
    Simulator sim;
    QString error;
    ASSERT_TRUE(sim.start({"--counter", "7:5", "--tick", "20"}, &error)) << error.toStdString();
    Scratch scratch;
    const QString config =
        scratch.write("host.json", hostConfig(sim.port(), {{"counter", 7, "5", 1}}));

    LiveProcess host;
    ASSERT_TRUE(host.start(
        hostPath(), {"--library", libraryPath(), "poll", "--config", config, "--interval", "20"}));
    // Not on a terminal, every change is a line of its own.
    const QStringList seen = host.waitForMatches("counter = (\\d+)\n", 3);
    ASSERT_EQ(seen.size(), 3) << host.out().toStdString();
    EXPECT_LT(seen.at(0).toInt(), seen.at(1).toInt());
    EXPECT_LT(seen.at(1).toInt(), seen.at(2).toInt());
    EXPECT_EQ(host.terminate(), 0);
    EXPECT_TRUE(host.out().contains("read requests answered: 1 of 1")) << host.out().toStdString();
    sim.stop();
}

TEST(PollOneShot, AOneShotReadReportsThroughItsCallback)
{
    Simulator sim;
    QString error;
    ASSERT_TRUE(sim.start({"--set", patternHex()}, &error)) << error.toStdString();
    Scratch scratch;
    const QList<Variable> variables = {{"levels", 8, "4", 3}};
    const QString config = scratch.write("host.json", hostConfig(sim.port(), variables));

    // A configured name, a word range and a bit range across two bytes (a
    // range the line cannot carry is refused before anything is sent).
    const ToolRun run = runHost(
        {"read", "--config", config, "--json", "--wait", "20", "levels", "9:2:3", "3:1C:9"});
    const ControllerModel memory = Simulator::memoryOf(sim.stop());
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, exitOk) << run.err.toStdString();

    const QJsonArray reads = run.json().value("reads").toArray();
    ASSERT_EQ(reads.size(), 3) << run.out.toStdString();
    const QList<Variable> expected = {
        {"levels", 8, "4", 3}, {"9:2:3", 9, "2", 3}, {"3:1C:9", 3, "1C", 9}};
    for (int i = 0; i < expected.size(); ++i) {
        const QJsonObject r = reads.at(i).toObject();
        EXPECT_EQ(r.value("status").toString(), "done") << expected.at(i).name;
        EXPECT_EQ(numbers(r.value("values")), expectedValues(memory, expected.at(i)))
            << expected.at(i).name;
    }
}

} // namespace
