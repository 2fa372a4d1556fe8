// Link request frames: the probe and the read or write request of one
// exchange, what the records expect back, and the requests no frame can carry.
#include "driver_fixture.h"

#include <algorithm>
#include <climits>
#include <iterator>

namespace
{

// Checks the bytes and bookkeeping that the read and write builders put into sendQueue. A table
// row is turned into a request, passed to a dispatcher (ReadRegister, WriteRegister) or directly
// to a bit or word builder, and the resulting pair of probe and request frame is compared field by
// field. The queue belongs to the global driver and builders append to it, so tests that build
// several exchanges empty it in between unless they mean to look at the accumulation. The last
// group follows WriteRegister into the register image, which it updates only under certain
// conditions.
struct FrameCase {
    const char *name;
    int areaType, address, count;
    const char *data; // value bytes in hex, for writes
    const char *frame;
    // For a read, dataLen is two characters per byte and replyLen is dataLen plus 5: two words
    // give 8 and 13. A write expects a fixed 6 characters and no data.
    int replyLen, dataPos, dataLen;
};

RW_VAR requestOf(const FrameCase &c, int rwFlag)
{
    RW_VAR v = makeVar(c.areaType, c.address, c.count);
    v.rwFlag = rwFlag;
    // An empty string in the table gives a request without value bytes, which is how the
    // missing-value cases arise.
    v.data = hexBytes(c.data);
    return v;
}

// sendQueue holds exactly the probe and then the request frame of c.
void expectExchange(const COM_INFO &info, const FrameCase &c, const RW_VAR &request)
{
    SCOPED_TRACE(c.name);
    const QList<Protocol> &q = PLC_driver.sendQueue;
    // Guards the at(1) below. A failed ASSERT leaves only this helper, so the calling loop still
    // goes on to its next case.
    ASSERT_EQ(q.size(), 2);

    const Protocol &probe = q.at(0);
    EXPECT_EQ(toHex(probe.frame), "05");
    EXPECT_EQ(probe.sendLen, 1);
    EXPECT_EQ(probe.replyLen, 1);
    EXPECT_EQ(probe.dataPos, 0);
    EXPECT_EQ(probe.dataLen, 0);

    const Protocol &req = q.at(1);
    // The expected text goes through hexBytes and toHex too, so both sides are compared in the
    // same spelling.
    EXPECT_EQ(toHex(req.frame), toHex(hexBytes(c.frame)));
    EXPECT_EQ(req.sendLen, req.frame.size());
    EXPECT_EQ(req.replyLen, c.replyLen);
    EXPECT_EQ(req.dataPos, c.dataPos);
    EXPECT_EQ(req.dataLen, c.dataLen);

    // The probe carries the request as well, not just the frame that does the work.
    for (const Protocol &p : q) {
        EXPECT_EQ(p.var.areaType, request.areaType);
        EXPECT_EQ(p.var.address, request.address);
        EXPECT_EQ(p.var.count, request.count);
        EXPECT_EQ(p.var.rwFlag, request.rwFlag);
        EXPECT_EQ(p.var.data, request.data);
    }
    EXPECT_EQ(info.frameTotal, 2);
    EXPECT_EQ(info.frameIndex, 0);
}

// clang-format off
const FrameCase kReads[] = {
    {"bit area 0, bit 16, 2 bytes", 0, 16, 2, "",
     "02 67 46 42 41 32 30 32 04 43 38", 9, 2, 4},
    {"bit area 1, bit 0, 1 byte", 1, 0, 1, "",
     "02 67 46 42 38 30 30 31 04 42 43", 7, 2, 2},
    {"bits 16 to 23 share one byte address", 0, 21, 2, "",
     "02 67 46 42 41 32 30 32 04 43 38", 9, 2, 4},
    {"word area 7, word 3, 2 words", 7, 3, 2, "",
     "02 67 46 43 38 36 30 34 04 43 36", 13, 2, 8},
    {"word area 8, word 0, 1 word", 8, 0, 1, "",
     "02 67 46 43 30 30 30 32 04 42 36", 9, 2, 4},
    {"count 0", 0, 0, 0, "",
     "02 67 46 42 41 30 30 30 04 43 34", 5, 2, 0},
    {"last byte address and largest byte count", 6, 168, 255, "",
     "02 67 46 42 46 46 46 46 04 30 42", 515, 2, 510},
    {"word area 7, largest word and count that fit", 7, 63, 127, "",
     "02 67 46 43 46 45 46 45 04 30 41", 513, 2, 508},
};

// Bit 13 is bit 5 of byte 1. Setting it sends the mask 0x20 with code 0x6F; clearing sends the
// complement 0xDF with code 0x70. Only a first value byte of exactly 1 sets. Area 2 starts at byte
// address 0xA4, so byte 1 is sent as "A5". Word values go out as hex characters in the order
// given: 34 12 becomes 33 34 31 32. The last two characters are the low byte of the sum of
// everything after the leading 02.
const FrameCase kWrites[] = {
    {"set bit 13 of area 2", 2, 13, 1, "01",
     "02 6F 46 42 41 35 32 30 04 44 33", 6, 0, 0},
    {"clear bit 13 of area 2", 2, 13, 1, "00",
     "02 70 46 42 41 35 44 46 04 46 43", 6, 0, 0},
    {"value 2 clears", 2, 13, 1, "02",
     "02 70 46 42 41 35 44 46 04 46 43", 6, 0, 0},
    {"value FF clears", 2, 13, 1, "FF",
     "02 70 46 42 41 35 44 46 04 46 43", 6, 0, 0},
    {"no value clears", 2, 13, 1, "",
     "02 70 46 42 41 35 44 46 04 46 43", 6, 0, 0},
    {"only the first value byte and no count count", 2, 13, 9, "01 00 00",
     "02 6F 46 42 41 35 32 30 04 44 33", 6, 0, 0},
    {"bit 7 is the byte's top bit", 0, 7, 1, "01",
     "02 6F 46 42 41 30 38 30 04 44 34", 6, 0, 0},
    {"bit 8 starts the next byte", 0, 8, 1, "01",
     "02 6F 46 42 41 31 30 31 04 43 45", 6, 0, 0},
    {"last bit that fits", 6, 175, 1, "01",
     "02 6F 46 42 46 46 38 30 04 45 46", 6, 0, 0},
    {"one word to area 9", 9, 1, 1, "34 12",
     "02 77 46 43 36 32 30 32 33 34 31 32 04 39 38", 6, 0, 0},
    {"two words to area 7", 7, 0, 2, "34 12 CD AB",
     "02 77 46 43 38 30 30 34 33 34 31 32 43 44 41 42 04 41 34", 6, 0, 0},
    {"missing value bytes are sent as 0", 7, 0, 2, "34 12",
     "02 77 46 43 38 30 30 34 33 34 31 32 30 30 30 30 04 35 41", 6, 0, 0},
    {"word write of no word", 7, 0, 0, "",
     "02 77 46 43 38 30 30 30 04 43 43", 6, 0, 0},
};
// clang-format on

class link_frames : public DriverTest
{
  protected:
    // An empty queue, and the counters a previous exchange might have left.
    void startFresh()
    {
        setSendQueue({});
        // Both values differ from the 2 and 0 that expectExchange wants, so counters left
        // untouched by a builder are noticed.
        info.frameTotal = 7;
        info.frameIndex = 5;
    }
};

TEST_F(link_frames, ReadRequests)
{
    for (const FrameCase &c : kReads) {
        startFresh();
        RW_VAR v = requestOf(c, 0);
        ReadRegister(&v);
        expectExchange(info, c, v);
    }
}

TEST_F(link_frames, WriteRequests)
{
    for (const FrameCase &c : kWrites) {
        startFresh();
        RW_VAR v = requestOf(c, 1);
        WriteRegister(&v);
        expectExchange(info, c, v);
    }
}

TEST_F(link_frames, DirectBuildersGiveTheSameFrames)
{
    for (const FrameCase &c : kReads) {
        startFresh();
        RW_VAR v = requestOf(c, 0);
        // Area types up to 6 are bit areas, the rest of the table is word areas. The choice is
        // made here because the direct builders do not refuse an area of the other kind.
        if (c.areaType <= 6)
            ReadBool(&v);
        else
            ReadAnalog(&v);
        expectExchange(info, c, v);
    }
    for (const FrameCase &c : kWrites) {
        startFresh();
        RW_VAR v = requestOf(c, 1);
        if (c.areaType <= 6)
            WriteBool(&v);
        else
            WriteAnalog(&v);
        expectExchange(info, c, v);
    }
}

TEST_F(link_frames, DirectBuildersTakeBaseZeroForAForeignArea)
{
    // With base 0 the address characters are the plain byte offset: bit 16 is byte 2 and word 1 is
    // also byte 2, so both frames carry "02".
    const FrameCase cases[] = {
        {"bit read of word area 8", 8, 16, 1, "", "02 67 46 42 30 32 30 31 04 42 36", 7, 2, 2},
        {"word read of bit area 3", 3, 1, 1, "", "02 67 46 43 30 32 30 32 04 42 38", 9, 2, 4},
    };
    setSendQueue({});
    RW_VAR bits = requestOf(cases[0], 0);
    ReadBool(&bits);
    expectExchange(info, cases[0], bits);

    setSendQueue({});
    RW_VAR words = requestOf(cases[1], 0);
    ReadAnalog(&words);
    expectExchange(info, cases[1], words);
}

TEST_F(link_frames, RecordsCarryAFullCopyAndLeaveTheRequestAlone)
{
    // The fourth argument is the station, checked below as 4. The other fields get distinct values
    // where possible, so a dropped or swapped field shows up in the records.
    RW_VAR v = makeVar(7, 0, 2, 4);
    v.ownerKind = 3;
    v.ownerId = 77;
    v.rwFlag = 1;
    v.relayMode = 0;
    v.nodeId = 9;
    v.label = QStringLiteral("pump");
    v.addrText = QStringLiteral("0");
    v.aux1 = -5;
    v.aux2 = 6;
    v.data = hexBytes("34 12 CD AB");
    // Taken before the call, so the checks at the end can tell whether the builder altered the
    // caller's request.
    const RW_VAR before = v;

    WriteRegister(&v);
    ASSERT_EQ(PLC_driver.sendQueue.size(), 2);
    for (const Protocol &p : PLC_driver.sendQueue) {
        EXPECT_EQ(p.var.ownerKind, 3);
        EXPECT_EQ(p.var.ownerId, 77);
        EXPECT_EQ(p.var.nodeId, 9);
        EXPECT_EQ(p.var.station, 4);
        EXPECT_EQ(p.var.label, QStringLiteral("pump"));
        EXPECT_EQ(p.var.addrText, QStringLiteral("0"));
        EXPECT_EQ(p.var.aux1, -5);
        EXPECT_EQ(p.var.aux2, 6);
        EXPECT_EQ(p.var.data, before.data);
    }
    EXPECT_EQ(v.data, before.data);
    EXPECT_EQ(v.count, before.count);
    EXPECT_EQ(v.label, before.label);
}

TEST_F(link_frames, BuildersAppendBehindWhatIsQueued)
{
    RW_VAR a = makeVar(0, 0, 1);
    RW_VAR b = makeVar(7, 0, 1);
    ReadRegister(&a);
    ReadRegister(&b);
    ASSERT_EQ(PLC_driver.sendQueue.size(), 4);
    // Each request adds two frames, so index 2 is the probe of the second request and index 3 its
    // request frame.
    EXPECT_EQ(toHex(PLC_driver.sendQueue.at(2).frame), "05");
    EXPECT_EQ(PLC_driver.sendQueue.at(3).var.areaType, 7);
}

// Requests whose byte address or byte count does not fit one byte, or that
// are negative, or whose area is not 0..9: no frame is queued and the
// exchange counters keep the values they had.
struct Unsendable {
    const char *name;
    int areaType, address, count;
    // Which directions are refused. They differ for 256 bytes of bits: a read must state that
    // count in one byte, while a bit write does not send its count. Address -1 is listed beside -8
    // because -1 / 8 is 0 in C++, so a check made only after the division would let it pass.
    bool read, write;
};

// clang-format off
const Unsendable kUnsendable[] = {
    {"area 10", 10, 0, 1, true, true},
    {"area -1", -1, 0, 1, true, true},
    {"area 12", 12, 0, 1, true, true},
    {"area INT_MIN", INT_MIN, 0, 1, true, true},
    {"bit byte address 0x100", 6, 176, 1, true, true},
    {"bit byte count 256", 0, 0, 256, true, false},
    {"word byte address 0x100", 7, 64, 1, true, true},
    {"word byte address 0x100 in area 9", 9, 80, 1, true, true},
    {"word byte count 256", 8, 0, 128, true, true},
    {"negative bit address", 0, -8, 1, true, true},
    {"negative bit address within the first byte", 0, -1, 1, true, true},
    {"negative word address", 7, -1, 1, true, true},
    {"negative bit count", 0, 0, -1, true, false}, // a bit write carries no count
    {"negative word count", 7, 0, -1, true, true},
    {"huge bit address", 0, INT_MAX, 1, true, true},
    {"huge word address", 7, INT_MAX, 1, true, true},
    {"huge word count", 7, 0, INT_MAX, true, true},
};
// clang-format on

TEST_F(link_frames, UnsendableRequestsQueueNothing)
{
    // Set once before the loop, not per case: no refused request may change the counters, so the
    // values must survive the whole table.
    info.frameTotal = 7;
    info.frameIndex = 5;
    for (const Unsendable &c : kUnsendable) {
        SCOPED_TRACE(c.name);
        // The limits follow from base plus offset. Bit 176 of area 6 is byte 22, and 0xEA + 22 is
        // 0x100. Word 64 of area 7 is byte 128, and 0x80 + 128 is 0x100 too. For words the byte
        // count is doubled, so 128 words already make 256.
        RW_VAR v = makeVar(c.areaType, c.address, c.count);
        v.data = hexBytes("01 00");
        // Called directly, the builders take base 0 for a foreign area and
        // can then send it; the dispatchers never can.
        const bool ownArea = c.areaType >= 0 && c.areaType <= 9;
        if (c.read) {
            ReadRegister(&v);
            if (ownArea && c.areaType <= 6)
                ReadBool(&v);
            else if (ownArea)
                ReadAnalog(&v);
        }
        if (c.write) {
            // The same request is reused for the write half; only its direction changes.
            v.rwFlag = 1;
            WriteRegister(&v);
            if (ownArea && c.areaType <= 6)
                WriteBool(&v);
            else if (ownArea)
                WriteAnalog(&v);
        }
        EXPECT_TRUE(PLC_driver.sendQueue.isEmpty());
        EXPECT_EQ(info.frameTotal, 7);
        EXPECT_EQ(info.frameIndex, 5);
    }
}

// A bit write frame carries the one bit at address and no count: whatever
// the count (a host may queue -1), the frame is that of the one-bit write,
// and the image takes that bit and no other.
TEST_F(link_frames, BitWriteFramesItsOneBitWhateverTheCount)
{
    RW_VAR v = makeVar(0, 11, 1);
    v.rwFlag = 1;
    v.data = hexBytes("01 01");
    WriteRegister(&v);
    ASSERT_EQ(PLC_driver.sendQueue.size(), 2);
    const QByteArray oneBit = PLC_driver.sendQueue.at(1).frame;

    for (const int count : {0, -1, 2, 256, INT_MIN, INT_MAX}) {
        SCOPED_TRACE(count);
        startFresh();
        std::fill(std::begin(PLC_driver.bitArea0), std::end(PLC_driver.bitArea0), quint8(0));
        v.count = count;
        WriteRegister(&v);
        ASSERT_EQ(PLC_driver.sendQueue.size(), 2);
        EXPECT_EQ(toHex(PLC_driver.sendQueue.at(1).frame), toHex(oneBit));
        EXPECT_EQ(info.frameTotal, 2);
        EXPECT_EQ(PLC_driver.bitArea0[1], 0x08) << "bit 11 alone";
    }
}

TEST_F(link_frames, DirectWriteBuildersTakeBaseZeroForAForeignArea)
{
    // Bit 13 with base 0 gives byte address "01" and mask "20"; area 2 would have given "A5" for
    // the same bit.
    RW_VAR bit = makeVar(8, 13, 1);
    bit.rwFlag = 1;
    bit.data = hexBytes("01");
    WriteBool(&bit);
    ASSERT_EQ(PLC_driver.sendQueue.size(), 2);
    EXPECT_EQ(toHex(PLC_driver.sendQueue[1].frame), "02 6F 46 42 30 31 32 30 04 42 45");

    startFresh();
    RW_VAR words = makeVar(3, 1, 1);
    words.rwFlag = 1;
    words.data = hexBytes("34 12");
    WriteAnalog(&words);
    ASSERT_EQ(PLC_driver.sendQueue.size(), 2);
    EXPECT_EQ(toHex(PLC_driver.sendQueue[1].frame), "02 77 46 43 30 32 30 32 33 34 31 32 04 39 32");
}

TEST_F(link_frames, WithoutSettingsNothingIsBuilt)
{
    // Drops the settings the fixture installed. Dispatchers and direct builders are both called,
    // since each of them has to cope without settings.
    SetComInfo(nullptr);
    RW_VAR r = makeVar(7, 0, 1);
    RW_VAR w = makeVar(7, 0, 1);
    w.rwFlag = 1;
    w.data = hexBytes("34 12");
    ReadRegister(&r);
    ReadBool(&r);
    ReadAnalog(&r);
    WriteRegister(&w);
    WriteBool(&w);
    WriteAnalog(&w);
    EXPECT_TRUE(PLC_driver.sendQueue.isEmpty());
    // A write that was not queued must not reach the image either; 0x1234 here would mean that it
    // did.
    EXPECT_EQ(PLC_driver.wordArea7[0], 0);
}

TEST_F(link_frames, NullRequestIsIgnored)
{
    ReadRegister(nullptr);
    ReadBool(nullptr);
    ReadAnalog(nullptr);
    WriteRegister(nullptr);
    WriteBool(nullptr);
    WriteAnalog(nullptr);
    EXPECT_TRUE(PLC_driver.sendQueue.isEmpty());
}

// Write-through into the register image when a write is sent.
class link_write_through : public DriverTest
{
  protected:
    RW_VAR word(int address, const char *values)
    {
        // Area 9 starts at byte address 0x60, so words 0 to 79 can be sent and word 80 is the
        // first that cannot. The value bytes are given low byte first.
        RW_VAR v = makeVar(9, address, 1);
        v.rwFlag = 1;
        v.data = hexBytes(values);
        return v;
    }
};

TEST_F(link_write_through, QueuedWriteReachesTheImage)
{
    RW_VAR w = word(1, "34 12");
    WriteRegister(&w);
    EXPECT_EQ(PLC_driver.sendQueue.size(), 2);
    EXPECT_EQ(PLC_driver.wordArea9[1], 0x1234);

    RW_VAR bit = makeVar(2, 13, 1);
    bit.rwFlag = 1;
    bit.data = hexBytes("01");
    // 0x41 has bits 0 and 6 set. Bit 13 of the area is bit 5 of this byte, so setting it gives
    // 0x61 and clearing it gives 0x41 again; the neighbouring bits must survive both writes.
    PLC_driver.bitArea2[1] = 0x41;
    WriteRegister(&bit);
    EXPECT_EQ(PLC_driver.bitArea2[1], 0x61);
    bit.data = hexBytes("00");
    WriteRegister(&bit);
    EXPECT_EQ(PLC_driver.bitArea2[1], 0x41);
}

TEST_F(link_write_through, NotWhileTheLinkIsDown)
{
    setCommFailed(PLC_driver, true);
    RW_VAR w = word(1, "34 12");
    WriteRegister(&w);
    EXPECT_EQ(PLC_driver.sendQueue.size(), 2);
    EXPECT_EQ(PLC_driver.wordArea9[1], 0);
}

TEST_F(link_write_through, NotForAWriteThatCannotBeSent)
{
    // Word 80 of area 9 lies beyond byte address 0xFF, but inside the image.
    RW_VAR w = word(80, "34 12");
    // Byte address 0x60 + 160 is 0x100. The image has room for word 80, so an update that checked
    // only the array bounds would store the value although no frame carries it.
    WriteRegister(&w);
    EXPECT_TRUE(PLC_driver.sendQueue.isEmpty());
    EXPECT_EQ(PLC_driver.wordArea9[80], 0);

    // Here the address is fine and only the count is refused, which must keep the value out of the
    // image just the same.
    RW_VAR negative = word(1, "34 12");
    negative.count = -1;
    WriteRegister(&negative);
    EXPECT_EQ(PLC_driver.wordArea9[1], 0);
}

TEST_F(link_write_through, OnlyWriteRegisterWritesThrough)
{
    // The same request as in the first test of this group, but given to the builder directly: it
    // queues the exchange and leaves the image alone. The update belongs to the dispatcher, so
    // code that calls a builder itself does not get it.
    RW_VAR w = word(1, "34 12");
    WriteAnalog(&w);
    EXPECT_EQ(PLC_driver.sendQueue.size(), 2);
    EXPECT_EQ(PLC_driver.wordArea9[1], 0);
}

} // namespace
