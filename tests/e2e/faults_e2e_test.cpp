// Faults injected by the simulated controller: polling still converges, the
// host counts retries and drops, and every write is either done and in the
// controller's memory or known not to be done.
#include "e2e_config.h"
#include "exit_status.h"
#include "tool_process.h"

#include <gtest/gtest.h>

using namespace e2e;

namespace
{

// Bit and word areas are mixed so that both ways of reading are polled. The number of entries
// matters: the last test expects "0 of 5 read requests".
const QList<Variable> variables = {
    {"bits0", 0, "1A", 12}, {"bits5", 5, "3", 9},  {"words7", 7, "2", 6},
    {"words8", 8, "10", 4}, {"words9", 9, "0", 2},
};

const QStringList damagingFaults = {"no_reply", "corrupt", "short", "long", "bad_checksum"};

// One mix of faults: what the simulator is told to inject, what its report must then show, and how
// strictly failures can be matched with faults.
struct FaultSet {
    const char *name;
    QStringList simArguments;
    QStringList injectedKinds; // each must have been injected at least once
    bool oneFailurePerFault;   // a delay can spoil the next reply as well
    // Left at 0 for the plain link; a set with 1 switches both the simulator and the host to relay
    // frames.
    int relayMode = 0;
};

// CTest names the test by this: what the case is, not its bytes.
void PrintTo(const FaultSet &c, std::ostream *os)
{
    *os << c.name;
}

class PollingUnderFaults : public ::testing::TestWithParam<FaultSet>
{
};

// Polls for a second through a faulty line, then compares the host's values and counters with the
// simulator's report. The two sides count separately, so agreement shows that neither missed an
// exchange.
TEST_P(PollingUnderFaults, ConvergesAndCountsEveryFailure)
{
    Simulator sim;
    QString error;
    QStringList args = QStringList{"--set", patternHex()} + GetParam().simArguments;
    // Both sides must agree on the mode: a model with relay frames switched off gives no answer to
    // them.
    if (GetParam().relayMode)
        args << "--relay";
    ASSERT_TRUE(sim.start(args, &error)) << error.toStdString();
    Scratch scratch;
    Settings settings;
    settings.retryLimit = 1; // failures accumulate: drops come often
    // The "late" set delays replies by 45 ms, past this 30 ms limit. The host has given up by
    // then, and the old reply can arrive about 15 ms into the next exchange.
    settings.replyTimeoutMs = 30;
    settings.relayMode = GetParam().relayMode;
    const QString config = scratch.write("host.json", hostConfig(sim.port(), variables, settings));

    const ToolRun run = runHost({"poll", "--config", config, "--duration", "1", "--json"});
    // The simulator is stopped after the host has ended, so its report covers the whole run.
    const QJsonObject report = sim.stop();
    ASSERT_TRUE(run.finished);
    // Every value fresh at the end, and a station failed on the way ends in
    // 6; or the run ended before a drop's values were all read again, and
    // each of them says so.
    ASSERT_TRUE(run.exitCode == exitOk || run.exitCode == exitOutage ||
                run.exitCode == exitValuesNotFresh)
        << run.exitCode << " " << run.err.toStdString();
    if (run.exitCode == exitValuesNotFresh) {
        const QJsonObject states = run.json().value("states").toObject();
        for (const Variable &v : variables) {
            const QJsonObject state = states.value(v.name).toObject();
            // A value may be stale only because its station failed; another reason would mean that
            // polling left it out.
            if (state.value("state").toString() != "fresh") {
                EXPECT_EQ(state.value("reason").toString(), "station failed") << v.name;
            }
        }
        EXPECT_TRUE(run.err.contains("(station failed)")) << run.err.toStdString();
    }

    // Without this check a run in which no fault happened to fall would prove nothing.
    const QJsonObject injected = report.value("injected").toObject();
    for (const QString &kind : GetParam().injectedKinds)
        EXPECT_GT(injected.value(kind).toInt(), 0) << kind.toStdString();

    // Nothing changes the simulator's memory during the poll, so even a value marked as not fresh
    // must still equal it.
    const ControllerModel memory = Simulator::memoryOf(report);
    const QJsonObject values = run.json().value("values").toObject();
    for (const Variable &v : variables)
        EXPECT_EQ(numbers(values.value(v.name)), expectedValues(memory, v)) << v.name;

    const QJsonObject stats = run.json().value("stats").toObject();
    EXPECT_EQ(stats.value("readRequestsAnswered").toInt(), stats.value("readRequests").toInt());
    EXPECT_GT(stats.value("retries").toInt(), 0);
    EXPECT_GT(stats.value("drops").toInt(), 0);
    EXPECT_TRUE(stats.value("codes").toObject().contains("0"));
    // The host counts the frames it sent and the simulator those it received. A difference would
    // mean a request was lost, joined or split on the way.
    EXPECT_EQ(stats.value("frames").toInt(), sumOf(report.value("frames").toObject()));
    const int damaged = sumOf(injected, {"delay"});
    const int failed = stats.value("failedReplies").toInt();
    // Where a fault spoils exactly one reply the counts must be equal. A late reply fails its own
    // exchange and may spoil the next, so there the number of delays is only a lower bound.
    if (GetParam().oneFailurePerFault)
        EXPECT_EQ(failed, damaged);
    else
        EXPECT_GE(failed, injected.value("delay").toInt());
}

// The rates are low enough for polling to get through, yet with a retry limit of 1 they must still
// lead to drops. The last set repeats the first kind of trouble with relay frames.
INSTANTIATE_TEST_SUITE_P(
    Faults, PollingUnderFaults,
    ::testing::Values(FaultSet{"lostAndCorrupted",
                               {"--no-reply", "0.1:11", "--corrupt", "0.1:12"},
                               {"no_reply", "corrupt"},
                               true},
                      FaultSet{"short", {"--short", "0.15:13"}, {"short"}, true},
                      FaultSet{"long", {"--long", "0.15:14"}, {"long"}, true},
                      FaultSet{
                          "badChecksum", {"--bad-checksum", "0.15:15"}, {"bad_checksum"}, true},
                      FaultSet{"late", {"--delay", "0.1:16", "--delay-ms", "45"}, {"delay"}, false},
                      FaultSet{"relayLostAndCorrupted",
                               {"--no-reply", "0.1:17", "--corrupt", "0.1:18"},
                               {"no_reply", "corrupt"},
                               true,
                               1}),
    [](const ::testing::TestParamInfo<FaultSet> &info) { return std::string(info.param.name); });

// Each write is remembered with the status the host gave it. Once the simulator has stopped, each
// status is held against the memory: the host may be unsure about a failed write, but not wrong
// about a done or unsent one.
TEST(WritesUnderFaults, EveryWriteIsDoneAndPresentOrKnownNotDone)
{
    Simulator sim;
    QString error;
    ASSERT_TRUE(sim.start({"--no-reply", "0.1:21", "--corrupt", "0.1:22"}, &error))
        << error.toStdString();
    Scratch scratch;
    Settings settings;
    settings.retryLimit = 1;
    settings.replyTimeoutMs = 30;
    const QString config = scratch.write("host.json", hostConfig(sim.port(), variables, settings));

    // Rounds of writes to words and bits nobody else writes (memory starts
    // at 0, every written value is not 0), until both outcomes were seen.
    struct Sent {
        QString target;
        bool bit;
        int area;
        int address;
        int value;
        QString status;
    };
    QList<Sent> sent;
    int done = 0;
    int notDone = 0;
    // Eight rounds of six use words 0 to 47, exactly the 48 that area 8 has, so no target is
    // written twice and a later round cannot hide an earlier result.
    for (int round = 0; round < 8 && (done == 0 || notDone == 0); ++round) {
        QStringList targets;
        QList<Sent> batch;
        for (int i = 0; i < 6; ++i) {
            const int word = round * 6 + i; // words 0..47 of area 8
            batch.append({QStringLiteral("8:%1=%2").arg(word).arg(1000 + word),
                          false,
                          8,
                          word,
                          1000 + word,
                          {}});
            const int bit = round * 6 + i; // bits of area 3
            // A bit address is a decimal word number followed by one hex digit for the bit in it:
            // bit 27 is 1 * 16 + 11 and becomes "3:1b=1".
            batch.append({QStringLiteral("3:%1%2=1").arg(bit / 16).arg(bit % 16, 0, 16),
                          true,
                          3,
                          bit,
                          1,
                          {}});
        }
        for (const Sent &s : batch)
            targets << s.target;
        const ToolRun run =
            runHost(QStringList{"write", "--config", config, "--json", "--wait", "20"} + targets);
        ASSERT_TRUE(run.finished);
        const QJsonArray writes = run.json().value("writes").toArray();
        // The results are matched to the targets by position, so the counts must agree before
        // anything is indexed.
        ASSERT_EQ(writes.size(), batch.size()) << run.out.toStdString() << run.err.toStdString();
        EXPECT_EQ(run.json()
                      .value("stats")
                      .toObject()
                      .value("requests")
                      .toObject()
                      .value("mirrorMismatches")
                      .toInt(),
                  0);
        for (int i = 0; i < batch.size(); ++i) {
            batch[i].status = writes.at(i).toObject().value("status").toString();
            // A write left without an outcome could be neither expected in memory nor ruled out.
            // Every status other than "done" then counts as not done.
            ASSERT_NE(batch[i].status, "no_answer") << batch[i].target.toStdString();
            (batch[i].status == "done" ? done : notDone) += 1;
        }
        // Added only now because the list takes copies, and the statuses had to be filled in
        // first.
        sent += batch;
    }
    EXPECT_GT(done, 0);
    EXPECT_GT(notDone, 0);

    // One simulator served the rounds, so its final memory holds the effect of them together.
    const QJsonObject report = sim.stop();
    EXPECT_GT(sumOf(report.value("injected").toObject()), 0);
    const ControllerModel memory = Simulator::memoryOf(report);
    for (const Sent &s : sent) {
        // A bit is turned into 0 or 1 so that it compares with the value sent, like a word.
        const int now =
            s.bit ? (memory.bit(s.area, s.address) ? 1 : 0) : memory.word(s.area, s.address);
        if (s.status == "done") {
            EXPECT_EQ(now, s.value) << s.target.toStdString() << " was acknowledged";
        } else if (s.status == "purged" || s.status == "superseded") {
            // Zero proves that nothing was sent, because memory started at 0 and no written value
            // is 0.
            EXPECT_EQ(now, 0) << s.target.toStdString() << " was never sent";
        } else {
            // Failed in its own exchange: it may or may not have landed.
            EXPECT_EQ(s.status, "failed") << s.target.toStdString();
        }
    }
}

// With a rate of 1 no reply ever arrives. Both commands must then end by themselves, each with its
// own status and a message that explains it.
TEST(LineWithoutReplies, PollingFailsWithAClearMessage)
{
    Simulator sim;
    QString error;
    ASSERT_TRUE(sim.start({"--no-reply", "1"}, &error)) << error.toStdString();
    Scratch scratch;
    Settings settings;
    // A short timeout lets the retries run out within the waits given below.
    settings.replyTimeoutMs = 20;
    const QString config = scratch.write("host.json", hostConfig(sim.port(), variables, settings));

    // Both commands run against the same simulator, which is stopped only after them, so the line
    // stays open and just the replies are absent.
    const ToolRun poll = runHost({"poll", "--config", config, "--once", "--wait", "1"});
    const ToolRun write = runHost({"write", "--config", config, "--wait", "5", "7:1=5"});
    const QJsonObject report = sim.stop();
    EXPECT_EQ(poll.exitCode, exitValuesNotFresh);
    EXPECT_TRUE(poll.err.contains("no good reply")) << poll.err.toStdString();
    // One request for each of the five variables was made and none was answered.
    EXPECT_TRUE(poll.err.contains("0 of 5 read requests answered")) << poll.err.toStdString();
    EXPECT_EQ(write.exitCode, exitRequestFailed);
    // The write may fail in its own exchange, or be purged before it is sent if the station has
    // failed by then; both are correct.
    EXPECT_TRUE(write.out.contains("7:1=5: failed") || write.out.contains("7:1=5: purged"))
        << write.out.toStdString();
    // Shows that the silence was injected, so requests did reach the simulator.
    EXPECT_GT(report.value("injected").toObject().value("no_reply").toInt(), 0);
}

} // namespace
