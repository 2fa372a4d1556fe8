// Targets named on the command line are checked like configured variables:
// a range outside the register image or the line's reach is refused before
// anything is sent, and a one-shot read of bits is checked for every byte
// the driver frames for it.
#include "e2e_config.h"
#include "tool_process.h"

#include <gtest/gtest.h>

using namespace e2e;

namespace
{

struct Unreachable {
    QStringList arguments;
    QString message;
};

// CTest names the test by this: what the case is, not its bytes.
void PrintTo(const Unreachable &c, std::ostream *os)
{
    *os << c.arguments.join(' ').toStdString();
}

const char *const kOneShot = "a one-shot read of bits is framed in whole bytes";

class TargetReach : public ::testing::TestWithParam<Unreachable>
{
};

TEST_P(TargetReach, IsRefusedBeforeAnythingIsSent)
{
    Simulator sim;
    QString error;
    ASSERT_TRUE(sim.start({}, &error)) << error.toStdString();
    const Unreachable &u = GetParam();
    const ToolRun run = runHost(QStringList{"--port", sim.port()} + u.arguments, 20000);
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 2) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(u.message)) << run.err.toStdString();
    EXPECT_EQ(sumOf(sim.stop().value("frames").toObject()), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Host, TargetReach,
    ::testing::Values(
        Unreachable{{"poll", "--once", "7:64"},
                    "'7:64': area 7 word 64 lies beyond the reach of the line in link mode "
                    "(words 0..63); relay mode (comInfo.relayMode 1) reaches words 0..9999"},
        Unreachable{{"read", "7:64"}, "'7:64': area 7 word 64 lies beyond the reach"},
        Unreachable{{"poll", "--once", "7:60:8"}, "'7:60:8': area 7 words 60..67 lie beyond"},
        Unreachable{{"read", "8:0:5000"}, "the count must be 1 to 4096"},
        Unreachable{{"read", "0:47F"},
                    QString(kOneShot) + ", from the byte holding the first bit and one byte more "
                                        "when the bits end on a byte boundary: area 0 bits "
                                        "760..775 (\"478\"..\"487\") lie beyond the reach"},
        Unreachable{{"read", "1:63F"}, QString(kOneShot)},
        Unreachable{{"read", "5:223"}, QString(kOneShot)},
        Unreachable{{"read", "6:175"}, QString(kOneShot)},
        Unreachable{{"read", "0:470:16"}, QString(kOneShot)}));

// The same ranges the one-shot check refuses are read whole by poll, and the
// reads just inside the framed bytes go out: the check refuses no more than
// the driver would fail.
TEST(TargetReach, RangesTheDriverFramesWithinReachAreRead)
{
    Simulator sim;
    QString error;
    ASSERT_TRUE(sim.start({"--set", patternHex()}, &error)) << error.toStdString();
    const ToolRun poll = runHost(
        {"--port", sim.port(), "poll", "--once", "--json", "0:47F", "1:63F", "5:223", "6:175"});
    ASSERT_TRUE(poll.finished);
    EXPECT_EQ(poll.exitCode, 0) << poll.err.toStdString();
    const ToolRun read =
        runHost({"--port", sim.port(), "read", "--json", "0:47E", "0:470:15", "6:174", "7:63"});
    ASSERT_TRUE(read.finished);
    EXPECT_EQ(read.exitCode, 0) << read.out.toStdString() << read.err.toStdString();
    EXPECT_GT(sumOf(sim.stop().value("frames").toObject()), 0);
}

} // namespace
