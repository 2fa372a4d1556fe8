// Writes from tarvik-host land in the simulated controller's memory, and the
// host knows which of them were never sent.
#include "e2e_config.h"
#include "tool_process.h"

#include <gtest/gtest.h>

using namespace e2e;

namespace
{

// Collects the status of each write in the order the report lists them. A report without writes
// gives an empty list, which then fails the comparison with the expected statuses.
QStringList statuses(const ToolRun &run)
{
    QStringList out;
    for (const QJsonValue &w : run.json().value("writes").toArray())
        out << w.toObject().value("status").toString();
    return out;
}

// Each test gets a simulator of its own whose memory starts as the pattern, which is why
// patternModel() can serve as the expected starting state. A test stops the simulator itself when
// it needs the final report.
class WriteTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        QString error;
        ASSERT_TRUE(sim.start({"--set", patternHex()}, &error)) << error.toStdString();
    }

    Simulator sim;
    Scratch scratch;
};

// Starts from a model of the initial memory, applies to it just the values written, and compares
// the whole image, so a stray write anywhere shows up too.
TEST_F(WriteTest, WritesLandInTheControllerMemoryAndNothingElseChanges)
{
    Settings settings;
    settings.blockSize = 4; // ten words become pieces of 4, 4 and 2
    const QList<Variable> variables = {{"flags", 2, "25", 3}, {"speed", 7, "20", 1}};
    const QString config = scratch.write("host.json", hostConfig(sim.port(), variables, settings));

    ControllerModel expected = patternModel();
    // The current bits are read first so that the opposite can be written: a write of the value
    // already there would pass even if it never arrived.
    const bool bit3 = expected.bit(0, 3);
    const bool bit36 = expected.bit(2, 36);
    const ToolRun run =
        runHost({"write", "--config", config, "--json", "7:10=1,2,3,4,5,6,7,8,9,0xBEEF",
                 QStringLiteral("0:3=%1").arg(bit3 ? 0 : 1),
                 QStringLiteral("flags=%1,1,0").arg(bit36 ? 0 : 1), "speed=1500", "9:0=65535"});
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(statuses(run), (QStringList{"done", "done", "done", "done", "done"}))
        << run.out.toStdString();

    // The same range read back by a one-shot read of a new session.
    const ToolRun back = runHost({"read", "--config", config, "--json", "7:10:10"});
    // Stopped only after the read back, which needs the controller; the frame counts below cover
    // both runs, but look at write frames alone.
    const QJsonObject report = sim.stop();
    EXPECT_EQ(numbers(back.json().value("reads").toArray().at(0).toObject().value("values")),
              (QList<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 0xBEEF}));

    for (int i = 0; i < 10; ++i)
        expected.setWord(7, 10 + i, i == 9 ? 0xBEEF : i + 1);
    expected.setBit(0, 3, !bit3);
    expected.setBit(2, 36, !bit36);
    expected.setBit(2, 37, true);
    expected.setBit(2, 38, false);
    expected.setWord(7, 20, 1500);
    expected.setWord(9, 0, 0xFFFF);
    EXPECT_EQ(Simulator::memoryOf(report).memoryHex(), expected.memoryHex());

    const QJsonObject frames = report.value("frames").toObject();
    // Three pieces for the ten words, one frame for speed and one for 9:0.
    EXPECT_EQ(frames.value("byte_write").toInt(), 3 + 1 + 1);
    // One frame for the single bit and three for flags, one per bit. Whether a bit goes out as an
    // or or an and mask depends on its value, and two values depend on the pattern, so only the
    // sum is fixed.
    EXPECT_EQ(frames.value("or_mask").toInt() + frames.value("and_mask").toInt(), 1 + 3);
}

struct SupersedeCase {
    const char *name;
    QStringList writes;
    QStringList statuses;
    int sent; // word writes the controller received
    int finalValue;
};

// CTest names the test by this: what the case is, not its bytes.
void PrintTo(const SupersedeCase &c, std::ostream *os)
{
    *os << c.name;
}

class Supersede : public WriteTest, public ::testing::WithParamInterface<SupersedeCase>
{
};

// The statuses are the host's account; the frame count and the final word come from the
// controller, so the two sides are checked against each other. A superseded write still leaves the
// exit status at 0.
TEST_P(Supersede, OnlyTheLatestWaitingWriteOfARangeIsSent)
{
    const QString config = scratch.write("host.json", hostConfig(sim.port(), {}));
    const ToolRun run =
        runHost(QStringList{"write", "--config", config, "--json"} + GetParam().writes);
    const QJsonObject report = sim.stop();
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(statuses(run), GetParam().statuses) << run.out.toStdString();
    EXPECT_EQ(report.value("frames").toObject().value("byte_write").toInt(), GetParam().sent);
    EXPECT_EQ(Simulator::memoryOf(report).word(7, 40), GetParam().finalValue);
    EXPECT_EQ(run.json()
                  .value("stats")
                  .toObject()
                  .value("requests")
                  .toObject()
                  .value("mirrorMismatches")
                  .toInt(),
              0);
}

// Every write here is a single word, so the frames sent equal the number of done entries: in the
// last case 7:40=1 gives way to 7:40=4, leaving three frames and 4 in word 40.
INSTANTIATE_TEST_SUITE_P(
    Queue, Supersede,
    ::testing::Values(
        // Behind the head, each new write replaces the waiting one.
        SupersedeCase{"behindTheHead",
                      {"7:30=9", "7:40=1", "7:40=2", "7:40=3"},
                      {"done", "superseded", "superseded", "done"},
                      2,
                      3},
        // The head is never replaced: both are sent, in order.
        SupersedeCase{"sameRangeAsTheHead", {"7:40=1", "7:40=2"}, {"done", "done"}, 2, 2},
        // Another range in between does not stop the replacement.
        SupersedeCase{"acrossOtherWrites",
                      {"7:30=9", "7:40=1", "7:31=5", "7:40=4"},
                      {"done", "superseded", "done", "done"},
                      3,
                      4}),
    [](const ::testing::TestParamInfo<SupersedeCase> &info) {
        // GoogleTest needs these names unique and free of spaces and punctuation.
        return std::string(info.param.name);
    });

} // namespace
