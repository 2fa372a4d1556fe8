// Judging replies: the probe's ACK, the framing and check sum of request
// replies, the head record's direction, and lengths the array cannot back.
#include "driver_fixture.h"
#include "kit/replies.h"

#include <climits>

namespace
{

// Verdicts of CheckGetData as these tests expect them: kData for a good reply to a read, kAck for
// the probe's ACK or a good reply to a write, kInvalid for everything refused. The same bytes can
// earn a different verdict depending on the frame being answered, so each test sets up the
// exchange state before it judges.
constexpr int kInvalid = 0;
constexpr int kData = 1;
constexpr int kAck = 2;

class link_reply : public DriverTest
{
  protected:
    // A link exchange whose frame frameIndex is being answered; the head
    // record serves a request with the given direction.
    void awaitLink(int frameIndex, int rwFlag)
    {
        // The judge takes the direction from the record at the head of the queue, so leftovers
        // must go first, or the new record would not be the head.
        setSendQueue({});
        Protocol head;
        head.var.rwFlag = rwFlag;
        queueFrame(head);
        // Two frames make a link exchange: index 0 is the probe and index 1 the request. The judge
        // picks its rules by that index.
        info.frameTotal = 2;
        info.frameIndex = frameIndex;
    }

    int judge(const char *hex)
    {
        QByteArray reply = hexBytes(hex);
        return CheckGetData(&reply, reply.size());
    }
};

TEST_F(link_reply, ProbeIsAnsweredByOneAck)
{
    // The last reply would pass for a request, yet the probe accepts nothing but a single 06 byte.
    // The direction of the head must not matter here, hence both rwFlag values.
    const struct {
        const char *reply;
        int verdict;
    } cases[] = {{"06", kAck},     {"06 06", kInvalid}, {"15", kInvalid},
                 {"05", kInvalid}, {"", kInvalid},      {"06 58 04 30 34", kInvalid}};
    for (const int rwFlag : {0, 1}) {
        awaitLink(0, rwFlag);
        for (const auto &c : cases)
            EXPECT_EQ(judge(c.reply), c.verdict) << c.reply << ", rwFlag " << rwFlag;
    }
}

TEST_F(link_reply, RequestRepliesByDirection)
{
    // The two characters after the EOT are the low byte of the sum in hex. For the bit read, 41 +
    // 35 + 04 = 7A, sent as 37 41; for the two words the sum is 1D8, of which only D8 is sent, as
    // 44 38. Payload content does not decide the verdict on a link reply: the same six bytes are
    // data for a read, an acknowledgement for a write, and refused for any other direction.
    const struct {
        const char *name;
        const char *reply;
        int rwFlag, verdict;
    } cases[] = {
        {"bit read of 0xA5", "06 58 41 35 04 37 41", 0, kData},
        {"word read of 0x1234, 0xABCD", "06 58 33 34 31 32 43 44 41 42 04 44 38", 0, kData},
        {"write acknowledgement", "06 58 30 04 33 34", 1, kAck},
        {"acknowledgement to a read is data", "06 58 30 04 33 34", 0, kData},
        {"direction 3", "06 58 30 04 33 34", 3, kInvalid},
        {"direction -1", "06 58 30 04 33 34", -1, kInvalid},
        {"shortest well-formed reply", "06 58 04 30 34", 1, kAck},
        {"sum over byte 2 through the EOT", "06 58 59 04 35 44", 1, kAck},
    };
    for (const auto &c : cases) {
        awaitLink(1, c.rwFlag);
        EXPECT_EQ(judge(c.reply), c.verdict) << c.name;
    }
}

// Each reply breaks exactly one rule of the shortest well-formed reply
// 06 58 04 30 34 (ACK, a free character, EOT, sum 0x04).
TEST_F(link_reply, EachRuleRejectsOnItsOwn)
{
    // The other rules hold in each entry, so a rejection points at one rule. The 03 in place of
    // the EOT, for instance, comes with the matching sum 30 33. In the last two sum entries B5 is
    // 58 + 59 + 04, which wrongly counts byte 1, and 59 leaves the EOT out; the right sum is 5D.
    const struct {
        const char *rule;
        const char *reply;
    } cases[] = {
        {"at least 5 bytes", "06 04 30 34"},
        {"ACK first", "15 58 04 30 34"},
        {"EOT third from the end", "06 58 03 30 33"},
        {"sum, high character", "06 58 04 31 34"},
        {"sum, low character", "06 58 04 30 35"},
        {"sum in upper case", "06 58 41 35 04 37 61"},
        {"sum leaves out byte 1", "06 58 59 04 42 35"},
        {"sum covers the EOT", "06 58 59 04 35 39"},
    };
    for (const int rwFlag : {0, 1}) {
        awaitLink(1, rwFlag);
        // The unbroken reply has to pass in this direction first, otherwise the rejections below
        // would prove nothing.
        ASSERT_NE(judge("06 58 04 30 34"), kInvalid);
        for (const auto &c : cases)
            EXPECT_EQ(judge(c.reply), kInvalid) << c.rule;
    }
}

TEST_F(link_reply, ByteOneIsFreeEveryOtherByteCounts)
{
    awaitLink(1, 0);
    const QByteArray good = hexBytes("06 58 33 34 31 32 43 44 41 42 04 44 38");
    for (int i = 0; i < good.size(); ++i) {
        QByteArray changed = good;
        // Flipping the lowest bit changes a payload byte by one, so the sum no longer matches; at
        // the other places it spoils the ACK, the EOT or a sum character itself. Byte 1 lies
        // outside the sum and is not checked.
        changed[i] = char(changed.at(i) ^ 0x01);
        EXPECT_EQ(CheckGetData(&changed, changed.size()), i == 1 ? kData : kInvalid)
            << "byte " << i;
    }
}

TEST_F(link_reply, OnlyTheProbeAndTheRequestAreAnswered)
{
    // Index 2 equals frameTotal, the state once both frames are answered; a late reply must not be
    // taken for an answer then.
    for (const int index : {2, 3, -1, INT_MIN, INT_MAX}) {
        awaitLink(index, 1);
        EXPECT_EQ(judge("06"), kInvalid) << index;
        EXPECT_EQ(judge("06 58 30 04 33 34"), kInvalid) << index;
    }
}

TEST_F(link_reply, LengthIsTheReceivedPartOfTheArray)
{
    awaitLink(1, 1);
    // The EOT is looked for third from the end of the stated length, not of the array. Length 6
    // finds 04 at byte 3 and ignores the EE bytes; length 7 finds 33 at byte 4, and length 5 finds
    // 30 at byte 2.
    QByteArray reply = hexBytes("06 58 30 04 33 34 EE EE");
    EXPECT_EQ(CheckGetData(&reply, 6), kAck);
    EXPECT_EQ(CheckGetData(&reply, 7), kInvalid);
    EXPECT_EQ(CheckGetData(&reply, 5), kInvalid);

    awaitLink(0, 1);
    QByteArray probe = hexBytes("06 15");
    EXPECT_EQ(CheckGetData(&probe, 1), kAck);
}

TEST_F(link_reply, LengthsTheArrayDoesNotHoldAreRejected)
{
    QByteArray probe = hexBytes("06");
    QByteArray request = hexBytes("06 58 30 04 33 34");
    QByteArray empty;
    for (const int index : {0, 1}) {
        awaitLink(index, 1);
        // Both replies are good at their true length, so only the stated length can cause the
        // refusal.
        QByteArray &reply = index == 0 ? probe : request;
        EXPECT_EQ(CheckGetData(&reply, reply.size() + 1), kInvalid);
        EXPECT_EQ(CheckGetData(&reply, INT_MAX), kInvalid);
        EXPECT_EQ(CheckGetData(&reply, -1), kInvalid);
        EXPECT_EQ(CheckGetData(&reply, INT_MIN), kInvalid);
        EXPECT_EQ(CheckGetData(&empty, 1), kInvalid);
        EXPECT_EQ(CheckGetData(&empty, 0), kInvalid);
        EXPECT_EQ(CheckGetData(nullptr, 0), kInvalid);
        EXPECT_EQ(CheckGetData(nullptr, 6), kInvalid);
    }
}

TEST_F(link_reply, NoVerdictWithoutSettingsOrHead)
{
    awaitLink(1, 1);
    QByteArray request = hexBytes("06 58 30 04 33 34");
    // Without a head record there is no direction to judge by, even though the reply itself is
    // well formed.
    setSendQueue({});
    EXPECT_EQ(CheckGetData(&request, request.size()), kInvalid);

    awaitLink(0, 1);
    SetComInfo(nullptr);
    QByteArray probe = hexBytes("06");
    EXPECT_EQ(CheckGetData(&probe, 1), kInvalid);
}

TEST_F(link_reply, JudgingChangesNothing)
{
    awaitLink(1, 0);
    QByteArray reply = hexBytes("06 58 41 35 04 37 41");
    const QByteArray copy = reply;
    EXPECT_EQ(CheckGetData(&reply, reply.size()), kData);
    EXPECT_EQ(reply, copy);
    // Judging leaves the exchange where it was; moving on to the next frame is left to the caller,
    // so a reply can be judged twice with the same outcome.
    EXPECT_EQ(info.frameIndex, 1);
    EXPECT_EQ(info.frameTotal, 2);
    EXPECT_EQ(PLC_driver.sendQueue.size(), 1);
}

TEST_F(link_reply, RepliesToBuiltFramesHaveTheirReplyLength)
{
    // A word read of two words: the reply above is exactly replyLen long and
    // carries its payload at dataPos.
    RW_VAR read = makeVar(7, 3, 2);
    ReadRegister(&read);
    // A link read queues its probe ahead of its request, which is why a lone ACK is judged first.
    ASSERT_EQ(PLC_driver.sendQueue.size(), 2);
    QByteArray ack = hexBytes("06");
    EXPECT_EQ(CheckGetData(&ack, 1), kAck);

    // Dropping the probe and setting the index by hand puts the request at the head, as if the
    // probe had been answered. Its reply is 2 + 8 + 3 = 13 bytes: two words as eight hex
    // characters from byte 2 on.
    dropHeadFrame();
    info.frameIndex = 1;
    const Protocol &head = PLC_driver.sendQueue.constFirst();
    QByteArray reply = hexBytes("06 58 33 34 31 32 43 44 41 42 04 44 38");
    EXPECT_EQ(reply.size(), head.replyLen);
    EXPECT_EQ(reply.mid(head.dataPos, head.dataLen), QByteArray("3412CDAB"));
    EXPECT_EQ(CheckGetData(&reply, reply.size()), kData);
}

// A well-formed reply: ACK, a free character, body, EOT and its sum.
QByteArray framed(const QByteArray &body)
{
    QByteArray r("\x06X");
    r.append(body);
    r.append('\x04');
    // The EOT must already be appended, since the sum runs from byte 2 up to and including it.
    r.append(sumChars(r, 2, r.size() - 1));
    return r;
}

// Relay replies name no request: the driver refuses every well-formed reply
// whose length or payload cannot answer the relay frame at the head, and a
// link head keeps judging the same replies by framing and sum alone.
TEST_F(link_reply, RelayRepliesMustFitTheirFrame)
{
    // A relay read body is the payload in hex plus six relay characters, so two words need 8 + 6 =
    // 14 characters and one byte of bits 2 + 6 = 8. The payload of control bytes has the right
    // length for one word and is refused for its content alone; it is built with an explicit
    // length because it contains a zero byte.
    const struct {
        const char *name;
        int area, count, rwFlag;
        QByteArray body;
        int relayVerdict, linkVerdict;
    } cases[] = {
        {"two words", 7, 2, 0, "3412CDAB000000", kData, kData},
        {"two words in lower case", 7, 2, 0, "3412cdab000000", kData, kData},
        {"one byte of bits", 0, 1, 0, "A5000000", kData, kData},
        {"bits of every value", 5, 8, 0, "00FF0180A57E5A10000000", kData, kData},
        {"relay characters are free", 8, 1, 0, "0100XYZ#!~", kData, kData},
        {"no words", 9, 0, 0, "000000", kData, kData},
        {"non-hex payload", 7, 2, 0, "3412CDAG000000", kInvalid, kData},
        {"space in the payload", 0, 1, 0, "A 000000", kInvalid, kData},
        {"payload of control bytes", 8, 1, 0, QByteArray("\x04\x06\x00\x01", 4) + "000000",
         kInvalid, kData},
        {"one word short", 7, 2, 0, "3412000000", kInvalid, kData},
        {"one word too many", 7, 2, 0, "3412CDAB0000000000", kInvalid, kData},
        {"a word reply to a bit read", 0, 2, 0, "34120000000000", kInvalid, kData},
        {"a bit reply to a word read", 7, 1, 0, "A5000000", kInvalid, kData},
        {"write acknowledgement to a read", 7, 1, 0, "0", kInvalid, kData},
        {"write acknowledged", 7, 1, 1, "0", kAck, kAck},
        {"data reply to a write", 7, 1, 1, "3412000000", kInvalid, kAck},
    };
    for (const auto &c : cases) {
        const QByteArray reply = framed(c.body);
        RW_VAR v = makeVar(c.area, 0, c.count);
        v.rwFlag = c.rwFlag;
        // Areas up to 6 take one byte per item, the others two. The write entries need these
        // values to build their frame.
        v.data = QByteArray(c.area <= 6 ? c.count : 2 * c.count, '\x01');

        PLC_driver.sendQueue.clear();
        // Stale link values on purpose: the relay builder has to reset them to a one-frame
        // exchange, or the reply would be judged as that of a link request.
        info.frameTotal = 2;
        info.frameIndex = 1;
        c.rwFlag == 0 ? Remote_ReadVar(&v) : Remote_WriteVar(&v);
        ASSERT_EQ(PLC_driver.sendQueue.size(), 1) << c.name;
        QByteArray copy = reply;
        EXPECT_EQ(CheckGetData(&copy, copy.size()), c.relayVerdict) << "relay: " << c.name;

        // The same reply to a link request of the same range.
        awaitLink(1, c.rwFlag);
        copy = reply;
        EXPECT_EQ(CheckGetData(&copy, copy.size()), c.linkVerdict) << "link: " << c.name;
    }
}

// Through DataCom: a relay read answered by a reply of its length whose
// payload cannot be values is rejected (code 11 + k) and stores nothing;
// the good reply of the same length is stored.
TEST_F(link_reply, RelayReplyThatCannotAnswerStoresNothing)
{
    info.relayMode = 1;
    info.retryLimit = 0;
    RW_VAR v = makeVar(8, 4, 2);
    // Order matters: the first reply leaves nonzero words behind, so the second can show that they
    // survive. Its first word, 5678, is valid hex and must not be stored either, although only the
    // second word holds the G.
    const struct {
        const char *payload;
        bool good;
    } cases[] = {{"3412CDAB", true}, {"5678G0AB", false}, {"cdab3412", true}};
    for (const auto &c : cases) {
        PLC_driver.sendQueue.clear();
        Remote_ReadVar(&v);
        const Protocol *p = ComCommunication();
        ASSERT_NE(p, nullptr);
        QByteArray reply = framed(QByteArray(c.payload) + "000000");
        ASSERT_EQ(reply.size(), p->replyLen);
        const quint16 before[2] = {PLC_driver.wordArea8[4], PLC_driver.wordArea8[5]};
        const int code = DataCom(&reply, reply.size())->result;
        if (c.good) {
            EXPECT_EQ(code, 1) << c.payload;
        } else {
            EXPECT_NE(code, 1) << c.payload;
            EXPECT_EQ(PLC_driver.wordArea8[4], before[0]) << c.payload;
            EXPECT_EQ(PLC_driver.wordArea8[5], before[1]) << c.payload;
        }
    }
    // Values arrive low byte first, so cdab gives 0xABCD. The last reply swaps the two words of
    // the first one, which proves that it was stored, in lower case too, and that these are not
    // leftovers.
    EXPECT_EQ(PLC_driver.wordArea8[4], 0xABCD);
    EXPECT_EQ(PLC_driver.wordArea8[5], 0x1234);
}

} // namespace
