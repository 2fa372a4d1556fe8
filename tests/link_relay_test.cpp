// Relay frames: the request's fields in binary, the reply each frame waits
// for, how relay replies are judged, and the write-through of relay writes.
#include "controller_model.h"
#include "driver_fixture.h"
#include "kit/replies.h"

#include <climits>

namespace
{

class link_relay : public DriverTest
{
  protected:
    // The request of the examples: owner kind 2, node 3, station 1, word
    // area 7, word 100.
    static RW_VAR example(int count)
    {
        RW_VAR v = makeVar(7, 100, count, 1);
        v.ownerKind = 2;
        v.nodeId = 3;
        return v;
    }

    static const Protocol &onlyFrame()
    {
        EXPECT_EQ(PLC_driver.sendQueue.size(), 1);
        return PLC_driver.sendQueue.constFirst();
    }
};

// Low byte of the sum of bytes 0 .. n - 1, counted here byte by byte.
int sumOfBytes(const QByteArray &frame, int n)
{
    unsigned sum = 0;
    for (int i = 0; i < n; ++i)
        sum += quint8(frame.at(i));
    return int(sum & 0xFF);
}

TEST_F(link_relay, ReadFrameOfTheExample)
{
    RW_VAR v = example(10);
    Remote_ReadVar(&v);
    const Protocol &p = onlyFrame();
    EXPECT_EQ(toHex(p.frame), "16 02 00 03 01 00 07 00 00 00 64 00 0A 00 00 00 00 00 00 00 00 91");
    EXPECT_EQ(p.sendLen, 22);
    EXPECT_EQ(p.replyLen, 51);
    EXPECT_EQ(p.dataPos, 2);
    EXPECT_EQ(p.dataLen, 40);
    EXPECT_EQ(p.var.address, 100);
    EXPECT_EQ(info.frameTotal, 1);
    EXPECT_EQ(info.frameIndex, 0);
}

TEST_F(link_relay, WriteFrameOfTheExample)
{
    RW_VAR v = example(1);
    v.rwFlag = 1;
    v.data = hexBytes("34 12");
    Remote_WriteVar(&v);
    const Protocol &p = onlyFrame();
    EXPECT_EQ(toHex(p.frame),
              "18 02 01 03 01 00 07 00 00 00 64 00 01 00 00 00 00 00 00 00 00 34 12 D1");
    EXPECT_EQ(p.sendLen, 24);
    EXPECT_EQ(p.replyLen, 6);
    EXPECT_EQ(p.dataPos, 0);
    EXPECT_EQ(p.dataLen, 0);
    EXPECT_EQ(p.var.data, v.data);
}

TEST_F(link_relay, FieldsAreCutToTheirBytesBigEndian)
{
    RW_VAR v = makeVar(300, -1, 0x12345, 0x1FE);
    v.ownerKind = 0x101;
    v.rwFlag = 0;
    v.nodeId = -2;
    v.aux1 = 0x01020304;
    v.aux2 = -0x01020305; // FE FD FC FB
    Remote_ReadVar(&v);
    // count 0x12345 is more than the two count bytes hold: no frame.
    EXPECT_TRUE(PLC_driver.sendQueue.isEmpty());

    v.count = 0xFFFF;
    Remote_ReadVar(&v);
    const Protocol &p = onlyFrame();
    EXPECT_EQ(toHex(p.frame.left(21)),
              "16 01 00 FE FE 01 2C FF FF FF FF FF FF 01 02 03 04 FE FD FC FB");
    EXPECT_EQ(quint8(p.frame.at(21)), sumOfBytes(p.frame, 21));
}

// A relay frame carries the request's fields as they are: a bit write the
// host queued with count -1 goes out with the count field FF FF and its one
// value byte, from the write queue as from the builder, as the host wrote it
// (the relay peer carries it out; nothing here can tell what it meant).
TEST_F(link_relay, BitWriteCountGoesOutAsTheHostGaveIt)
{
    info.relayMode = 1;
    info.localNode = 3;
    RW_VAR v = example(-1);
    v.areaType = 2;
    v.address = 9;
    v.rwFlag = 1;
    v.data = hexBytes("01");
    ASSERT_EQ(AddListWriteVar(&v, 0), 1);
    const Protocol *p = ComCommunication();
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(p->sendLen, 23);
    EXPECT_EQ(toHex(p->frame.left(22)),
              "17 02 01 03 01 00 02 00 00 00 09 FF FF 00 00 00 00 00 00 00 00 01");
    EXPECT_EQ(quint8(p->frame.at(22)), sumOfBytes(p->frame, 22));
}

TEST_F(link_relay, ReadReplyLengthByArea)
{
    const struct {
        int areaType, count, replyLen, dataLen;
    } cases[] = {
        {0, 1, 13, 2},
        {6, 4, 19, 8},
        {7, 2, 19, 8},
        {9, 0, 11, 0},
        {0, 0, 11, 0},
        {12, 3, 23, 12},
        {-1, 1, 15, 4},
        {7, 0xFFFF, 262151, 262140},
        {3, 0xFFFF, 131081, 131070},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.areaType);
        setSendQueue({});
        RW_VAR v = makeVar(c.areaType, 0, c.count);
        Remote_ReadVar(&v);
        const Protocol &p = onlyFrame();
        EXPECT_EQ(p.frame.size(), 22);
        EXPECT_EQ(quint8(p.frame.at(0)), 22);
        EXPECT_EQ(p.sendLen, 22);
        EXPECT_EQ(p.replyLen, c.replyLen);
        EXPECT_EQ(p.dataPos, 2);
        EXPECT_EQ(p.dataLen, c.dataLen);
    }
}

TEST_F(link_relay, ReadCountThatTwoBytesCannotHoldQueuesNothing)
{
    info.frameTotal = 2;
    info.frameIndex = 1;
    for (const int count : {-1, 0x10000, INT_MAX, INT_MIN}) {
        RW_VAR v = makeVar(7, 0, count);
        Remote_ReadVar(&v);
        EXPECT_TRUE(PLC_driver.sendQueue.isEmpty()) << count;
        EXPECT_EQ(info.frameTotal, 2);
        EXPECT_EQ(info.frameIndex, 1);
    }
}

TEST_F(link_relay, WriteFrameLengthFollowsTheValues)
{
    const struct {
        int n, lengthByte;
    } cases[] = {{0, 22}, {1, 23}, {232, 254}, {233, 255}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.n);
        setSendQueue({});
        RW_VAR v = makeVar(7, 0, 1);
        v.rwFlag = 1;
        v.data = QByteArray(c.n, char(0xA5));
        Remote_WriteVar(&v);
        const Protocol &p = onlyFrame();
        EXPECT_EQ(p.frame.size(), 22 + c.n);
        EXPECT_EQ(p.sendLen, 22 + c.n);
        EXPECT_EQ(quint8(p.frame.at(0)), c.lengthByte);
        EXPECT_EQ(p.frame.mid(21, c.n), v.data);
        EXPECT_EQ(quint8(p.frame.at(21 + c.n)), sumOfBytes(p.frame, 21 + c.n));
    }
}

// From 234 value bytes on the length byte could not state the frame's
// length: no frame, and the image keeps its values.
TEST_F(link_relay, WriteLongerThanItsLengthByteStatesBuildsNothing)
{
    info.frameTotal = 2;
    info.frameIndex = 1;
    for (const int n : {234, 300, 70000}) {
        SCOPED_TRACE(n);
        RW_VAR v = makeVar(7, 0, n / 2);
        v.rwFlag = 1;
        v.data = QByteArray(n, char(0x01));
        Remote_WriteVar(&v);
        EXPECT_TRUE(PLC_driver.sendQueue.isEmpty());
        EXPECT_EQ(PLC_driver.wordArea7[0], 0);
        EXPECT_EQ(info.frameTotal, 2);
        EXPECT_EQ(info.frameIndex, 1);
    }
}

TEST_F(link_relay, BothBuildersStartAOneFrameExchange)
{
    info.frameTotal = 2;
    info.frameIndex = 1;
    RW_VAR w = example(1);
    w.rwFlag = 1;
    w.data = hexBytes("34 12");
    Remote_WriteVar(&w);
    EXPECT_EQ(info.frameTotal, 1);
    EXPECT_EQ(info.frameIndex, 0);

    setSendQueue({});
    info.frameTotal = 2;
    info.frameIndex = 1;
    RW_VAR r = example(1);
    Remote_ReadVar(&r);
    EXPECT_EQ(info.frameTotal, 1);
    EXPECT_EQ(info.frameIndex, 0);
}

TEST_F(link_relay, WriteReachesTheImageWhateverTheLinkState)
{
    for (const bool failed : {false, true}) {
        setCommFailed(PLC_driver, failed);
        PLC_driver.wordArea7[100] = 0;
        setSendQueue({});
        RW_VAR w = example(1);
        w.rwFlag = 1;
        w.data = hexBytes("34 12");
        Remote_WriteVar(&w);
        EXPECT_EQ(PLC_driver.sendQueue.size(), 1);
        EXPECT_EQ(PLC_driver.wordArea7[100], 0x1234) << "commFailed " << failed;
    }
}

TEST_F(link_relay, WithoutSettingsNothingIsBuilt)
{
    SetComInfo(nullptr);
    RW_VAR r = example(1);
    RW_VAR w = example(1);
    w.data = hexBytes("34 12");
    Remote_ReadVar(&r);
    Remote_WriteVar(&w);
    Remote_ReadVar(nullptr);
    Remote_WriteVar(nullptr);
    EXPECT_TRUE(PLC_driver.sendQueue.isEmpty());
    EXPECT_EQ(PLC_driver.wordArea7[100], 0);
}

// Relay replies: ACK, a free character, the payload, six relay characters,
// EOT and the sum over everything after the free character.
TEST_F(link_relay, ReadReplyIsData)
{
    RW_VAR words = example(2);
    Remote_ReadVar(&words);
    QByteArray reply = hexBytes("06 58 33 34 31 32 43 44 41 42 30 31 30 32 30 33 04 46 45");
    const Protocol &p = onlyFrame();
    EXPECT_EQ(reply.size(), p.replyLen);
    EXPECT_EQ(reply.mid(p.dataPos, p.dataLen), QByteArray("3412CDAB"));
    EXPECT_EQ(CheckGetData(&reply, reply.size()), 1);

    // The relay characters are covered by the sum.
    QByteArray changed = reply;
    changed[12] = '9';
    EXPECT_EQ(CheckGetData(&changed, changed.size()), 0);

    // A relay exchange has no probe.
    QByteArray ack = hexBytes("06");
    EXPECT_EQ(CheckGetData(&ack, 1), 0);

    setSendQueue({});
    RW_VAR bits = makeVar(0, 0, 1);
    Remote_ReadVar(&bits);
    QByteArray bitReply = hexBytes("06 58 41 35 30 31 30 32 30 33 04 41 30");
    EXPECT_EQ(bitReply.size(), onlyFrame().replyLen);
    EXPECT_EQ(CheckGetData(&bitReply, bitReply.size()), 1);
}

TEST_F(link_relay, WriteReplyIsTheLinkAcknowledgement)
{
    info.frameTotal = 2;
    info.frameIndex = 1;
    RW_VAR w = example(1);
    w.rwFlag = 1;
    w.data = hexBytes("34 12");
    Remote_WriteVar(&w);
    QByteArray reply = hexBytes("06 58 30 04 33 34");
    EXPECT_EQ(reply.size(), onlyFrame().replyLen);
    EXPECT_EQ(CheckGetData(&reply, reply.size()), 2);
    QByteArray ack = hexBytes("06");
    EXPECT_EQ(CheckGetData(&ack, 1), 0);
}

TEST_F(link_relay, ExchangeEndsWithItsOneGoodReply)
{
    info.localNode = 3;
    RW_VAR w = example(1);
    w.rwFlag = 1;
    w.data = hexBytes("34 12");
    QByteArray reply = hexBytes("06 58 30 04 33 34");
    Remote_WriteVar(&w);
    const RW_VAR *result = DataCom(&reply, reply.size());
    EXPECT_EQ(result->result, 1);
    EXPECT_TRUE(PLC_driver.sendQueue.isEmpty());
    EXPECT_EQ(info.frameIndex, 1);
    EXPECT_EQ(info.retryCount, 0);
}

// A screen write longer than one relay frame carries goes out in pieces
// whose frames all state their length, and every value goes out.
class RelayScreenWrite : public link_relay
{
  protected:
    void SetUp() override
    {
        link_relay::SetUp();
        info.relayMode = 1;
        info.writeMode = 2;
        info.blockSize = 200;
        info.localNode = 1;
    }

    static QByteArray wordValues(int count)
    {
        QByteArray values;
        for (int i = 0; i < count; ++i) {
            values.append(char(i));
            values.append(char(0x80 + i % 64));
        }
        return values;
    }

    int screenWrite(int area, int count, const QByteArray &values)
    {
        QString label = "screen", text = "0";
        QByteArray v = values;
        return SetRegisterData(label, area, text, 0, &v, count, 2, 1);
    }

    QByteArray image(int area, int count)
    {
        QString text = "0";
        QByteArray out;
        GetRegisterData(nullptr, area, text, 0, &out, count);
        return out;
    }

    static quint32 bigEndian(const QByteArray &f, int at, int bytes)
    {
        quint32 v = 0;
        for (int i = 0; i < bytes; ++i)
            v = v << 8 | quint8(f.at(at + i));
        return v;
    }
};

TEST_F(RelayScreenWrite, EveryFrameStatesItsLength)
{
    const QByteArray values = wordValues(150);
    EXPECT_EQ(screenWrite(7, 150, values), 2);

    // What the frames carry, word by word, and frames whose length byte
    // is not their length.
    QByteArray sent(300, '\0');
    int frames = 0, misstated = 0, wordsSent = 0;
    while (!PLC_driver.writeList.isEmpty()) {
        const Finished f = runExchange([&](const Protocol &p) {
            ++frames;
            misstated += quint8(p.frame.at(0)) != p.frame.size() || p.sendLen != p.frame.size();
            const int address = int(bigEndian(p.frame, 7, 4));
            const int count = int(bigEndian(p.frame, 11, 2));
            EXPECT_EQ(p.frame.size(), 22 + 2 * count);
            if (address >= 0 && address + count <= 150) {
                sent.replace(2 * address, 2 * count, p.frame.mid(21, 2 * count));
                wordsSent += count;
            }
            return goodReply(p);
        });
        ASSERT_EQ(f.code, 1);
    }
    EXPECT_EQ(frames, 2); // 116 words, then 34
    EXPECT_EQ(misstated, 0);
    EXPECT_EQ(wordsSent, 150);
    EXPECT_EQ(toHex(sent), toHex(values));
    EXPECT_EQ(toHex(image(7, 150)), toHex(values));
}

// The same against a model controller that cuts frames by their length
// byte and applies them: the 128 words of its area 8 (256 bytes, more than
// one frame carries).
TEST_F(RelayScreenWrite, ModelControllerReceivesEveryValue)
{
    ControllerModel plc;
    const QByteArray values = wordValues(128);
    EXPECT_EQ(screenWrite(8, 128, values), 2);
    while (!PLC_driver.writeList.isEmpty())
        ASSERT_EQ(runExchange([&](const Protocol &p) {
                      return plc.answer(p.frame.left(p.sendLen));
                  }).code,
                  1);
    EXPECT_EQ(plc.frames(ControllerModel::Frame::RelayWrite), 2);
    EXPECT_EQ(plc.frames(ControllerModel::Frame::Invalid), 0);
    EXPECT_EQ(toHex(plc.bytes(0, 256)), toHex(values));
    EXPECT_EQ(toHex(image(8, 128)), toHex(values));
}

} // namespace
