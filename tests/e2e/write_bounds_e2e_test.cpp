// Writes stay inside what they name: a named variable takes at most its
// count of values, every value is checked before anything goes out, and the
// controller's memory shows exactly what was written.
#include "e2e_config.h"
#include "tool_process.h"

#include <gtest/gtest.h>

using namespace e2e;

namespace
{

class WriteBounds : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        QString error;
        ASSERT_TRUE(sim.start({"--set", patternHex()}, &error)) << error.toStdString();
        const QList<Variable> variables = {{"setpoint", 7, "10", 2}, {"lamps", 2, "25", 3}};
        config = scratch.write("host.json", hostConfig(sim.port(), variables));
    }

    // The simulator's memory at its end, as hex.
    QString memoryAtEnd() { return Simulator::memoryOf(sim.stop()).memoryHex(); }

    Simulator sim;
    Scratch scratch;
    QString config;
};

TEST_F(WriteBounds, MoreValuesThanTheVariableHasAreRefusedAndNothingIsWritten)
{
    const ToolRun run = runHost({"write", "--config", config, "7:20=5", "setpoint=7,8,9"});
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_TRUE(run.err.contains("'setpoint=7,8,9': 3 values for variable \"setpoint\" of 2 "
                                 "words: nothing is written"))
        << run.err.toStdString();
    EXPECT_FALSE(run.out.contains("done")) << run.out.toStdString();
    const ToolRun bits = runHost({"write", "--config", config, "lamps=1,0,1,1"});
    EXPECT_EQ(bits.exitCode, 2);
    EXPECT_TRUE(bits.err.contains("4 values for variable \"lamps\" of 3 bits"))
        << bits.err.toStdString();
    // Not even the valid target before it went out: the memory is as it started.
    EXPECT_EQ(memoryAtEnd(), patternModel().memoryHex());
}

TEST_F(WriteBounds, WritesWithinTheVariableAndByAddressGoOut)
{
    // The same three values by address do reach the word after the variable,
    // so the refusal above is what kept it unchanged.
    const ToolRun byAddress = runHost({"write", "--config", config, "7:10=7,8,9"});
    const ToolRun named = runHost({"write", "--config", config, "setpoint=-1,-32768"});
    ASSERT_TRUE(byAddress.finished && named.finished);
    EXPECT_EQ(byAddress.exitCode, 0) << byAddress.err.toStdString();
    EXPECT_EQ(named.exitCode, 0) << named.err.toStdString();
    ControllerModel expected = patternModel();
    expected.setWord(7, 10, 0xFFFF); // -1 as two's complement
    expected.setWord(7, 11, 0x8000); // -32768
    expected.setWord(7, 12, 9);
    EXPECT_EQ(memoryAtEnd(), expected.memoryHex());
}

struct BadValue {
    const char *name;
    const char *target;
    const char *message;
};

// CTest names the test by this: what the case is, not its bytes.
void PrintTo(const BadValue &c, std::ostream *os)
{
    *os << c.name;
}

class BadValues : public WriteBounds, public ::testing::WithParamInterface<BadValue>
{
};

TEST_P(BadValues, AreRefusedBeforeAnythingGoesOut)
{
    // A good write first: it must not go out either.
    const ToolRun run = runHost({"write", "--config", config, "7:20=5", GetParam().target});
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_TRUE(run.err.contains(QString::fromUtf8(GetParam().message))) << run.err.toStdString();
    EXPECT_EQ(memoryAtEnd(), patternModel().memoryHex());
}

INSTANTIATE_TEST_SUITE_P(
    Host, BadValues,
    ::testing::Values(BadValue{"aboveAWord", "7:10=65536", "'65536' is not a word value"},
                      BadValue{"belowASignedWord", "7:10=-32769", "'-32769' is not a word value"},
                      BadValue{"hexAboveAWord", "7:10=0x10000", "'0x10000' is not a word value"},
                      BadValue{"fraction", "7:10=1.5", "'1.5' is not a word value"},
                      BadValue{"exponent", "7:10=1e3", "'1e3' is not a word value"},
                      BadValue{"empty", "7:10=1,,2", "'' is not a word value"},
                      BadValue{"bitTwo", "0:3=2", "'2' is not a bit value (0 or 1)"},
                      BadValue{"bitMinusOne", "lamps=-1", "'-1' is not a bit value (0 or 1)"},
                      BadValue{"beyondTheLink", "7:64=1",
                               "area 7 word 64 lies beyond the reach of the line "
                               "in link mode (words 0..63)"},
                      BadValue{"runsBeyondTheLink", "7:62=1,2,3",
                               "area 7 words 62..64 lie beyond the reach of the line in link mode"},
                      BadValue{"outsideTheImage", "8:256=1",
                               "lies outside the register image (words 0..255)"}),
    [](const ::testing::TestParamInfo<BadValue> &info) { return std::string(info.param.name); });

} // namespace
