// The host's mirror of the driver's write queue follows the driver's rules:
// which writes coalesce, how a screen write is cut into pieces, and when one
// is refused whole. What it reports for each write matches what reached the
// simulated controller, and the mirror never disagrees with the driver.
#include "e2e_config.h"
#include "exit_status.h"
#include "tool_process.h"

#include <gtest/gtest.h>

using namespace e2e;

namespace
{

QList<QJsonObject> writesOf(const ToolRun &run)
{
    QList<QJsonObject> out;
    for (const QJsonValue &w : run.json().value("writes").toArray())
        out << w.toObject();
    return out;
}

// "done superseded ...": the status of every write, as text so that a
// failure shows it.
std::string statuses(const ToolRun &run)
{
    QStringList out;
    for (const QJsonObject &w : writesOf(run))
        out << w.value("status").toString();
    return out.join(' ').toStdString();
}

int mirrorMismatches(const ToolRun &run)
{
    return run.json()
        .value("stats")
        .toObject()
        .value("requests")
        .toObject()
        .value("mirrorMismatches")
        .toInt(-1);
}

// "1,2,...": count values from first on.
QString valueList(int first, int count, int step = 1, int modulo = 0)
{
    QStringList values;
    for (int i = 0; i < count; ++i)
        values << QString::number(modulo ? (first + i * step) % modulo : first + i * step);
    return values.join(',');
}

class WriteMirror : public ::testing::Test
{
  protected:
    void startSim(const QStringList &extra = {})
    {
        QString error;
        ASSERT_TRUE(sim.start(QStringList{"--set", patternHex()} + extra, &error))
            << error.toStdString();
    }

    Simulator sim;
    Scratch scratch;
};

struct CoalesceCase {
    const char *name;
    QStringList writes;
    QStringList statuses;
    int sent;            // word writes the controller received
    QList<int> words740; // area 7 words 40 and 41 at the end
};

// CTest names the test by this: what the case is, not its bytes.
void PrintTo(const CoalesceCase &c, std::ostream *os)
{
    *os << c.name;
}

class Coalesce : public WriteMirror, public ::testing::WithParamInterface<CoalesceCase>
{
};

TEST_P(Coalesce, AWriteReplacesOnlyWhenNothingLaterOverlapsItsRange)
{
    startSim();
    const QString config = scratch.write("host.json", hostConfig(sim.port(), {}));
    const ToolRun run =
        runHost(QStringList{"write", "--config", config, "--json"} + GetParam().writes);
    const QJsonObject report = sim.stop();
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, exitOk) << run.err.toStdString() << run.out.toStdString();
    EXPECT_EQ(statuses(run), GetParam().statuses.join(' ').toStdString()) << run.out.toStdString();
    EXPECT_EQ(mirrorMismatches(run), 0) << run.out.toStdString();
    EXPECT_EQ(report.value("frames").toObject().value("byte_write").toInt(), GetParam().sent);
    ControllerModel expected = patternModel();
    expected.setWord(7, 30, 9);
    expected.setWord(7, 40, GetParam().words740.at(0));
    expected.setWord(7, 41, GetParam().words740.at(1));
    EXPECT_EQ(Simulator::memoryOf(report).memoryHex(), expected.memoryHex());
}

INSTANTIATE_TEST_SUITE_P(Queue, Coalesce,
                         ::testing::Values(
                             // The two-word write overlaps the waiting 0xAAAA write without having
                             // its range: everything after it is appended, and all are sent in
                             // order, so word 40 ends with 0xCCCC and word 41 with 0xBBBB.
                             CoalesceCase{
                                 "overlapStopsTheReplacement",
                                 {"7:30=9", "7:40=0xAAAA", "7:40=0xBBBB,0xBBBB", "7:40=0xCCCC"},
                                 {"done", "done", "done", "done"},
                                 4,
                                 {0xCCCC, 0xBBBB}},
                             // Behind the overlapping write, a write of the newest entry's own
                             // range replaces that entry.
                             CoalesceCase{"replacesTheNewestOverlap",
                                          {"7:30=9", "7:40=1", "7:40=2,3", "7:40=4", "7:40=5"},
                                          {"done", "done", "done", "superseded", "done"},
                                          4,
                                          {5, 3}},
                             // A write of the head's range behind it, then an overlap: the waiting
                             // one of word 41 is replaced only while nothing overlaps it.
                             CoalesceCase{"onlyTheNewestOverlapDecides",
                                          {"7:30=9", "7:41=1", "7:41=2", "7:40=6,7", "7:41=8"},
                                          {"done", "superseded", "done", "done", "done"},
                                          4,
                                          {6, 8}}),
                         [](const ::testing::TestParamInfo<CoalesceCase> &info) {
                             return std::string(info.param.name);
                         });

TEST_F(WriteMirror, RelayPiecesAreAtMostWhatOneRelayFrameCarries)
{
    startSim({"--relay"});
    Settings settings;
    settings.relayMode = 1;
    settings.blockSize = 120; // above the 116 words of one relay write
    const QString config = scratch.write("host.json", hostConfig(sim.port(), {}, settings));
    const ToolRun run =
        runHost({"write", "--config", config, "--json", "8:0=" + valueList(1, 120)});
    const QJsonObject report = sim.stop();
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, exitOk) << run.err.toStdString() << run.out.toStdString();
    EXPECT_EQ(statuses(run), "done") << run.out.toStdString();
    EXPECT_EQ(mirrorMismatches(run), 0) << run.out.toStdString();
    QList<int> counts;
    for (const QJsonValue &p : writesOf(run).value(0).value("pieces").toArray())
        counts << p.toObject().value("count").toInt();
    EXPECT_EQ(counts, (QList<int>{116, 4}));
    EXPECT_EQ(report.value("frames").toObject().value("relay_write").toInt(), 2);
    ControllerModel expected = patternModel();
    for (int i = 0; i < 120; ++i)
        expected.setWord(8, i, i + 1);
    EXPECT_EQ(Simulator::memoryOf(report).memoryHex(), expected.memoryHex());
}

TEST_F(WriteMirror, AWriteTooLargeForTheQueueIsRefusedWholeAndNamed)
{
    startSim({"--relay"});
    Settings settings;
    settings.relayMode = 1;
    const QString config = scratch.write("host.json", hostConfig(sim.port(), {}, settings));
    // 2,000 bits are 2,000 pieces: more than the queue's 1,024 entries. The
    // word write before it is still done.
    const QString bits = "0:0=" + valueList(1, 2000, 1, 2);
    const ToolRun json = runHost({"write", "--config", config, "--json", "7:5=77", bits});
    ASSERT_TRUE(json.finished);
    EXPECT_EQ(json.exitCode, exitRequestFailed) << json.err.toStdString();
    EXPECT_EQ(statuses(json), "done queue_full") << json.out.toStdString();
    EXPECT_EQ(mirrorMismatches(json), 0) << json.out.toStdString();
    const QString refusal = writesOf(json).value(1).value("refusal").toString();
    EXPECT_TRUE(refusal.contains("area 0 bits 0..1999 (\"00\"..\"124F\") does not fit whole in the "
                                 "write queue (2000 of its 2000 pieces need an entry of their own; "
                                 "the queue holds 1 of its 1024)"))
        << refusal.toStdString();
    // The plain report names the target and says why, and so does the exit status.
    const ToolRun plain = runHost({"write", "--config", config, bits});
    ASSERT_TRUE(plain.finished);
    EXPECT_EQ(plain.exitCode, exitRequestFailed);
    EXPECT_TRUE(plain.out.contains(bits + ": not queued, nothing written: area 0 bits 0..1999"))
        << plain.out.left(400).toStdString();
    const QJsonObject report = sim.stop();
    EXPECT_EQ(report.value("frames").toObject().value("relay_write").toInt(), 1);
    ControllerModel expected = patternModel();
    expected.setWord(7, 5, 77);
    EXPECT_EQ(Simulator::memoryOf(report).memoryHex(), expected.memoryHex());
}

} // namespace
