// The test kit's good replies are the controller model's: for every frame the
// driver builds, link or relay, read or write, the kit answers with the bytes
// the simulator sends for it from a zeroed memory. A test fed by the kit so
// sees what a line to the simulator would carry.
#include "controller_model.h"
#include "driver_fixture.h"

#include <ostream>

namespace
{

struct FrameCase {
    const char *name;
    bool relay;
    bool write;
    int area;
    int address;
    int count;
};

void PrintTo(const FrameCase &c, std::ostream *out)
{
    *out << c.name;
}

class KitReplies : public DriverTest, public ::testing::WithParamInterface<FrameCase>
{
};

TEST_P(KitReplies, AreTheModelsRepliesToTheSameFrames)
{
    const FrameCase c = GetParam();
    info.relayMode = c.relay ? 1 : 0;
    RW_VAR v = request(c.area, c.address, c.count, 2, 1);
    if (c.write) {
        const bool bits = c.area <= 6;
        v.rwFlag = 1;
        v.data = QByteArray(bits ? c.count : 2 * c.count, bits ? '\x01' : '\x00');
        queueWrite(v);
    } else {
        queueRead(v);
    }

    ControllerModel plc;
    int frames = 0;
    for (int guard = 0; guard < 8; ++guard) {
        Protocol *p = ComCommunication();
        ASSERT_NE(p, nullptr);
        const QByteArray sent = p->frame.left(p->sendLen);
        ASSERT_NE(plc.classify(sent), ControllerModel::Frame::Invalid) << toHex(sent);
        EXPECT_EQ(kit::isRelayFrame(*p), c.relay) << toHex(sent);
        const QByteArray expected = plc.answer(sent);
        QByteArray reply = goodReply(*p);
        EXPECT_EQ(toHex(reply), toHex(expected)) << "frame " << toHex(sent);
        ++frames;
        const int code = DataCom(&reply, reply.size())->result;
        EXPECT_EQ(code, 1) << "frame " << toHex(sent);
        if (PLC_driver.sendQueue.isEmpty())
            break;
    }
    // A link exchange is the probe and its request, a relay one its frame.
    EXPECT_EQ(frames, c.relay ? 1 : 2);
}

INSTANTIATE_TEST_SUITE_P(Frames, KitReplies,
                         ::testing::Values(FrameCase{"linkWordRead", false, false, 8, 4, 10},
                                           FrameCase{"linkWordReadOfArea7", false, false, 7, 2, 32},
                                           FrameCase{"linkBitRead", false, false, 0, 17, 20},
                                           FrameCase{"linkWordWrite", false, true, 8, 3, 2},
                                           FrameCase{"linkBitWrite", false, true, 0, 5, 1},
                                           FrameCase{"relayWordRead", true, false, 7, 0, 32},
                                           FrameCase{"relayBitRead", true, false, 2, 8, 12},
                                           FrameCase{"relayWordWrite", true, true, 9, 1, 3},
                                           FrameCase{"relayBitWrite", true, true, 1, 4, 2}),
                         [](const ::testing::TestParamInfo<FrameCase> &i) {
                             return std::string(i.param.name);
                         });

} // namespace
