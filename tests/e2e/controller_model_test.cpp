// The controller model and its frame assembler: the oracle the exchange and
// end-to-end tests rely on, checked against hand-made frames.
#include "controller_model.h"
#include "frame_assembler.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

using Fault = FaultInjector::Fault;
using Frame = ControllerModel::Frame;

// Spaces are stripped before decoding, so a frame can be written in byte groups: "06 30" becomes
// the two bytes 0x06 and 0x30.
QByteArray hex(const char *text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

// Frames are compared through this text rather than as raw arrays, so a failed expectation prints
// readable byte pairs.
std::string show(const QByteArray &bytes)
{
    return bytes.toHex(' ').toUpper().toStdString();
}

// STX, the command text, EOT and the check sum over index 1 through the EOT.
QByteArray request(const char *body)
{
    QByteArray frame;
    frame.append('\x02');
    // The body is appended as a C string, so it ends at its first zero byte and cannot carry one.
    frame.append(body);
    frame.append('\x04');
    // The sum leaves out the STX at index 0, and only its low byte is kept. For "gFC8604" the
    // bytes 67 46 43 38 36 30 34 and the EOT 04 add up to 0x1C6, so "C6" is appended, as in the
    // hand-written wordRead frame below.
    unsigned sum = 0;
    for (int i = 1; i < frame.size(); ++i)
        sum += static_cast<unsigned char>(frame.at(i));
    // Padding keeps the sum two digits wide when it is below 0x10.
    frame.append(QByteArray::number(sum & 0xFF, 16).rightJustified(2, '0').toUpper());
    return frame;
}

// Builds a binary relay frame: a 21-byte header, the data and a one-byte sum. Area, address and
// count go in high byte first, while word data is passed by the caller low byte first.
QByteArray relayFrame(int rwFlag, int area, int address, int count, const QByteArray &data = {})
{
    QByteArray f;
    f.append(char(0)).append(char(2)).append(char(rwFlag)).append(char(1)).append(char(1));
    f.append(char(area >> 8)).append(char(area));
    for (int shift = 24; shift >= 0; shift -= 8)
        f.append(char(address >> shift));
    f.append(char(count >> 8)).append(char(count));
    f.append(QByteArray(8, '\0'));
    f.append(data);
    // The length includes the sum byte that is not appended yet, and it must be set before the
    // summing because the sum covers it. A read without data gets 21 + 1 = 22; for area 7, address
    // 3, count 1 the sum is then 0x25.
    f[0] = char((f.size() + 1) & 0xFF);
    unsigned sum = 0;
    for (const char c : f)
        sum += static_cast<unsigned char>(c);
    f.append(char(sum & 0xFF));
    return f;
}

// One request with the exact reply it must get and the frame counter it must raise. An empty reply
// means that the model has to stay silent.
struct LinkCase {
    const char *name;
    QByteArray frame;
    QByteArray reply;
    Frame kind;
};

// CTest names the test by this: what the case is, not its bytes.
void PrintTo(const LinkCase &c, std::ostream *os)
{
    *os << c.name;
}

class LinkFrames : public ::testing::TestWithParam<LinkCase>
{
};

TEST_P(LinkFrames, AnswerAsTheControllerDoes)
{
    ControllerModel plc;
    // These values are what the read and mask cases rely on. Word area 7 starts at 0x80, so its
    // words 3 and 4 fill 0x86 to 0x89, low byte first: 34 12 CD AB, which is the text wordRead
    // expects.
    plc.setByte(0xA2, 0xA5);
    plc.setWord(7, 3, 0x1234);
    plc.setWord(7, 4, 0xABCD);
    plc.setByte(0xA5, 0x41);
    // The copy is taken after the seeding and before the frame, so a later difference can only
    // come from the answer.
    const QByteArray before = plc.memory();

    const QByteArray reply = plc.answer(GetParam().frame);
    EXPECT_EQ(show(reply), show(GetParam().reply));
    // The two counts together show that the frame was counted once and under the right kind;
    // rejected frames count towards the total too.
    EXPECT_EQ(plc.frames(GetParam().kind), 1);
    EXPECT_EQ(plc.totalFrames(), 1);
    if (GetParam().kind == Frame::Invalid) {
        EXPECT_EQ(plc.memory(), before) << "a frame without an answer changes nothing";
    }
}

// In the expected data replies the check sum starts at index 2, after 06 30: for bitRead 41 + 35 +
// 04 gives 7A. Cases built with request() carry a correct sum, so their rejection must come from
// the text itself: F0 plus 20 bytes runs past 0xFF, and writeWithTooLittleData announces four
// bytes but brings two.
INSTANTIATE_TEST_SUITE_P(
    Model, LinkFrames,
    ::testing::Values(
        LinkCase{"probe", hex("05"), hex("06"), Frame::Probe},
        LinkCase{"bitRead", request("gFBA201"), hex("06 30 41 35 04 37 41"), Frame::BitRead},
        LinkCase{"wordRead", hex("02 67 46 43 38 36 30 34 04 43 36"),
                 hex("06 30 33 34 31 32 43 44 41 42 04 44 38"), Frame::WordRead},
        LinkCase{"readNothing", request("gFC8000"), hex("06 30 04 30 34"), Frame::WordRead},
        LinkCase{"byteWrite", hex("02 77 46 43 36 32 30 32 33 34 31 32 04 39 38"),
                 hex("06 30 30 04 33 34"), Frame::ByteWrite},
        LinkCase{"orMask", hex("02 6F 46 42 41 35 32 30 04 44 33"), hex("06 30 30 04 33 34"),
                 Frame::OrMask},
        LinkCase{"andMask", hex("02 70 46 42 41 35 44 46 04 46 43"), hex("06 30 30 04 33 34"),
                 Frame::AndMask},
        LinkCase{"badChecksum", hex("02 67 46 43 38 36 30 34 04 43 37"), {}, Frame::Invalid},
        LinkCase{"lowerCaseHex", request("gFBa201"), {}, Frame::Invalid},
        LinkCase{"readPastTheEnd", request("gFCF020"), {}, Frame::Invalid},
        LinkCase{"writePastTheEnd", request("wFCFF021122"), {}, Frame::Invalid},
        LinkCase{"writeWithTooLittleData", request("wFC80041122"), {}, Frame::Invalid},
        LinkCase{"unknownCommand", request("xFB8001"), {}, Frame::Invalid},
        LinkCase{"bitCommandOnWords", request("oFC8001"), {}, Frame::Invalid},
        LinkCase{"noEot", hex("02 67 46 42 41 32 30 31 05 43 35"), {}, Frame::Invalid},
        LinkCase{"truncated", hex("02 67 46 42"), {}, Frame::Invalid},
        LinkCase{"empty", QByteArray(), {}, Frame::Invalid},
        LinkCase{"twoProbes", hex("05 05"), {}, Frame::Invalid}),
    [](const ::testing::TestParamInfo<LinkCase> &info) { return std::string(info.param.name); });

// Follows one model through three writes, so each step starts from the memory the one before left.
TEST(ModelWrites, LinkWritesChangeExactlyTheirBytes)
{
    ControllerModel plc;
    plc.setByte(0xA5, 0x41);
    plc.answer(hex("02 77 46 43 36 32 30 32 33 34 31 32 04 39 38")); // word 1 of area 9
    EXPECT_EQ(plc.word(9, 1), 0x1234);
    plc.answer(hex("02 6F 46 42 41 35 32 30 04 44 33")); // OR 0x20 into 0xA5
    EXPECT_EQ(plc.byte(0xA5), 0x61);
    // Bit area 2 starts at 0xA4, so bit 13 is bit 5 of byte 0xA5, the 0x20 that the OR has just
    // set: 0x41 becomes 0x61.
    EXPECT_TRUE(plc.bit(2, 13));
    plc.answer(hex("02 70 46 42 41 35 44 46 04 46 43")); // AND 0xDF
    EXPECT_EQ(plc.byte(0xA5), 0x41);

    // Comparing the whole memory also catches a write that strays outside the three bytes named
    // here.
    QByteArray expected(ControllerModel::memorySize, '\0');
    expected[0x62] = 0x34;
    expected[0x63] = 0x12;
    expected[0xA5] = 0x41;
    EXPECT_EQ(plc.memory(), expected);
}

TEST(ModelRelay, ReadsAndWritesInTheDriversUnits)
{
    ControllerModel plc;
    plc.setWord(7, 3, 0x1234);
    plc.setByte(0xA4 + 2, 0x5A); // bit area 2, bits 16..23

    // Words: count words from the area's base + 2 x address.
    EXPECT_EQ(show(plc.answer(relayFrame(0, 7, 3, 1))),
              show(hex("06 30 33 34 31 32 30 30 30 30 30 30 04 45 45")));
    // Bits: count bytes from base + address / 8.
    const QByteArray bits = plc.answer(relayFrame(0, 2, 21, 1));
    // Address 21 lies in byte 0xA4 + 21 / 8 = 0xA6. The whole byte comes back, not the single bit,
    // and its two digits follow the leading 06 30.
    EXPECT_EQ(bits.mid(2, 2), QByteArray("5A"));
    // Thirteen bytes: two in front, two data digits, six more digits, the EOT and two for the sum.
    // The word reply above shows the same six extra digits as zeros after its data.
    EXPECT_EQ(bits.size(), 2 + 11);

    // A bit write sets bits whose data byte is 1 and clears all others.
    EXPECT_EQ(show(plc.answer(relayFrame(1, 2, 16, 3, hex("01 00 02")))),
              show(hex("06 30 30 04 33 34")));
    // 0x5A has bit 1 set and bits 0 and 2 clear. The data 01 00 02 sets bit 0, clears bit 1 and
    // leaves bit 2 clear, since 2 is not 1; the five bits above stay, which gives 0x59.
    EXPECT_EQ(plc.byte(0xA6), 0x59);
    // A word write takes the words low byte first.
    plc.answer(relayFrame(1, 9, 2, 2, hex("CD AB 01 00")));
    EXPECT_EQ(plc.word(9, 2), 0xABCD);
    EXPECT_EQ(plc.word(9, 3), 0x0001);
    EXPECT_EQ(plc.frames(Frame::RelayRead), 2);
    EXPECT_EQ(plc.frames(Frame::RelayWrite), 2);

    // Taken after the good writes, so the refused frames below can be shown to leave memory alone.
    const QByteArray memory = plc.memory();
    QByteArray badSum = relayFrame(0, 7, 3, 1);
    badSum[badSum.size() - 1] = char(badSum.at(badSum.size() - 1) + 1);
    QByteArray badLength = relayFrame(0, 7, 3, 1);
    // The frame is still 22 bytes long, so the announced length no longer matches it.
    badLength[0] = 23;
    // After the two damaged frames come a word past the end of area 7, an area without words or
    // bits, a read/write flag other than 0 or 1, two words with three data bytes, and bits 170 to
    // 177 of an area that ends at bit 175.
    for (const QByteArray &bad :
         {badSum, badLength, relayFrame(0, 7, 64, 1), relayFrame(0, 10, 0, 1),
          relayFrame(2, 7, 0, 1), relayFrame(1, 7, 0, 2, hex("01 02 03")),
          relayFrame(1, 6, 170, 8, QByteArray(8, 1))})
        EXPECT_TRUE(plc.answer(bad).isEmpty()) << show(bad);
    EXPECT_EQ(plc.frames(Frame::Invalid), 7);
    EXPECT_EQ(plc.memory(), memory);

    // The same read was answered at the top of this test, so the silence comes from the switch
    // alone.
    plc.setRelayEnabled(false);
    EXPECT_TRUE(plc.answer(relayFrame(0, 7, 3, 1)).isEmpty());
}

// Pins the address map at its edges: the last valid unit of an area gives an address and the next
// one gives -1, as does asking for bits in a word area or words in a bit area.
TEST(ModelAreas, BitsAndWordsSitAtTheirBases)
{
    ControllerModel plc;
    EXPECT_EQ(ControllerModel::bitByteAddress(0, 0), 0xA0);
    EXPECT_EQ(ControllerModel::bitByteAddress(6, 15), 0xEB);
    EXPECT_EQ(ControllerModel::wordByteAddress(8, 47), 0x5E);
    EXPECT_EQ(ControllerModel::wordByteAddress(7, 63), 0xFE);
    EXPECT_EQ(ControllerModel::wordByteAddress(7, 64), -1);
    EXPECT_EQ(ControllerModel::bitByteAddress(6, 22 * 8), -1);
    EXPECT_EQ(ControllerModel::bitByteAddress(7, 0), -1);
    EXPECT_EQ(ControllerModel::wordByteAddress(6, 0), -1);

    // Bit area 1 and word area 7 share byte 0x80.
    plc.setWord(7, 0, 0x0105);
    // The low byte 0x05 lands at 0x80 and sets bits 0 and 2; the high byte 0x01 lands at 0x81 and
    // sets bit 8.
    EXPECT_EQ(plc.bits(1, 0, 10), (QList<int>{1, 0, 1, 0, 0, 0, 0, 0, 1, 0}));
    // A range that starts inside an area but ends outside it is refused whole, not cut to the part
    // that fits.
    EXPECT_TRUE(plc.bits(6, 170, 8).isEmpty());
    EXPECT_TRUE(plc.words(7, 63, 2).isEmpty());
    EXPECT_FALSE(plc.setWord(7, 64, 1));
    EXPECT_FALSE(plc.setBytes(0xFF, hex("01 02")));

    const QString hexText = plc.memoryHex();
    ControllerModel copy;
    ASSERT_TRUE(copy.setMemoryHex(hexText));
    EXPECT_EQ(copy.memory(), plc.memory());
    // A text that does not cover the whole memory is refused.
    EXPECT_FALSE(copy.setMemoryHex("00"));
}

// What each forced fault does to a data reply.
struct FaultCase {
    Fault fault;
    // A plain function pointer is enough because the lambdas below capture nothing; both replies
    // reach them as arguments.
    bool (*check)(const QByteArray &good, const QByteArray &bad);
};

void PrintTo(const FaultCase &c, std::ostream *os)
{
    *os << FaultInjector::name(c.fault);
}

class ForcedFaults : public ::testing::TestWithParam<FaultCase>
{
};

TEST_P(ForcedFaults, DamageTheReplyAndAreCounted)
{
    ControllerModel plc;
    plc.setWord(7, 3, 0x1234);
    const QByteArray frame = request("gFC8608");
    // The undamaged reply must be taken before the fault is armed, since the next reply uses the
    // fault up.
    const QByteArray good = plc.answer(frame);

    plc.faults().forceNext(GetParam().fault);
    // The delay is set for each fault, so the later check also shows that faults other than Delay
    // ignore it.
    plc.faults().setDelayMs(123);
    // respond() is used here because answer() gives only bytes and the delay has to be checked
    // too.
    const ControllerModel::Reply bad = plc.respond(frame);
    EXPECT_TRUE(GetParam().check(good, bad.bytes)) << show(good) << " / " << show(bad.bytes);
    EXPECT_EQ(bad.delayMs, GetParam().fault == Fault::Delay ? 123 : 0);
    EXPECT_EQ(plc.faults().injected(GetParam().fault), 1);
    EXPECT_EQ(plc.faults().totalInjected(), 1);
    EXPECT_EQ(plc.answer(frame), good) << "a forced fault hits one reply";
}

INSTANTIATE_TEST_SUITE_P(
    Model, ForcedFaults,
    ::testing::Values(
        FaultCase{Fault::NoReply,
                  [](const QByteArray &, const QByteArray &bad) { return bad.isEmpty(); }},
        FaultCase{Fault::Short,
                  [](const QByteArray &good, const QByteArray &bad) {
                      // The damaged reply must be a true prefix, neither empty nor complete.
                      return !bad.isEmpty() && bad.size() < good.size() && good.startsWith(bad);
                  }},
        FaultCase{Fault::Long,
                  [](const QByteArray &good, const QByteArray &bad) {
                      return bad.size() > good.size() && bad.size() <= good.size() + 3 &&
                             bad.startsWith(good);
                  }},
        FaultCase{Fault::Corrupt,
                  [](const QByteArray &good, const QByteArray &bad) {
                      int changed = 0;
                      for (int i = 0; i < good.size() && i < bad.size(); ++i)
                          changed += good.at(i) != bad.at(i) ? 1 : 0;
                      // Exactly one byte may differ, and the byte at index 1 must stay intact.
                      return bad.size() == good.size() && changed == 1 && bad.at(1) == good.at(1);
                  }},
        FaultCase{Fault::BadChecksum,
                  [](const QByteArray &good, const QByteArray &bad) {
                      // Everything before the two sum characters is untouched, so only the sum can
                      // give the damage away.
                      return bad.size() == good.size() &&
                             bad.left(bad.size() - 2) == good.left(good.size() - 2) &&
                             bad.right(2) != good.right(2) &&
                             QByteArray("0123456789ABCDEF").contains(bad.at(bad.size() - 1));
                  }},
        FaultCase{Fault::Delay,
                  [](const QByteArray &good, const QByteArray &bad) { return bad == good; }}),
    [](const ::testing::TestParamInfo<FaultCase> &info) {
        return std::string(FaultInjector::name(info.param.fault));
    });

// A probe is answered by the single byte 06, which has no sum to damage. The forced fault must
// stay pending, uncounted, until a later reply can take it.
TEST(ModelFaults, ACheckSumFaultWaitsForAReplyThatHasOne)
{
    ControllerModel plc;
    plc.faults().forceNext(Fault::BadChecksum);
    EXPECT_EQ(plc.answer(hex("05")), hex("06"));
    EXPECT_EQ(plc.faults().injected(Fault::BadChecksum), 0);
    EXPECT_NE(plc.answer(request("gFB8001")), hex("06 30 30 30 04 36 30"));
    EXPECT_EQ(plc.faults().injected(Fault::BadChecksum), 1);
}

TEST(ModelFaults, RatesAreKeptAndSeedsRepeatARun)
{
    // Each run uses a new model and turns 2000 probe replies into one letter each: n for none, g
    // for good, c for changed. Equal patterns therefore mean the same fault at the same place.
    auto run = [](quint32 seed) {
        ControllerModel plc;
        plc.faults().set(Fault::NoReply, 0.2, seed);
        plc.faults().set(Fault::Corrupt, 0.1, seed + 1);
        QByteArray pattern;
        for (int i = 0; i < 2000; ++i) {
            const QByteArray reply = plc.answer(hex("05"));
            pattern.append(reply.isEmpty() ? 'n' : reply == hex("06") ? 'g' : 'c');
        }
        return std::make_pair(pattern, plc.faults().injected(Fault::NoReply));
    };
    const auto first = run(7);
    EXPECT_EQ(first, run(7));
    EXPECT_NE(first.first, run(8).first);
    // A rate of 0.2 over 2000 replies gives about 400 losses; the bounds are 300 and 500. The seed
    // is fixed, so the result does not vary between runs.
    EXPECT_GT(first.second, 2000 * 0.15);
    EXPECT_LT(first.second, 2000 * 0.25);

    ControllerModel plc;
    plc.faults().set(Fault::NoReply, 1.0, 1);
    plc.answer(request("wFC80021122"));
    EXPECT_EQ(plc.word(7, 0), 0x2211) << "a write whose reply is lost has still been done";
    EXPECT_EQ(plc.faults().injected(Fault::NoReply), 1);
    EXPECT_EQ(plc.frames(Frame::ByteWrite), 1);
}

TEST(FrameAssembly, CutsTheStreamIntoFrames)
{
    FrameAssembler link;
    const QByteArray read = request("gFC8004");
    const QByteArray write = request("wFC80021122");
    // FF and 30 start no frame and are discarded, 05 is complete by itself, and the first four
    // bytes of the read must wait for the next feed.
    EXPECT_EQ(link.feed(hex("FF 30 05") + read.left(4)), (QList<QByteArray>{hex("05")}));
    EXPECT_TRUE(link.hasPartialFrame());
    EXPECT_EQ(link.feed(read.mid(4) + write), (QList<QByteArray>{read, write}));
    EXPECT_FALSE(link.hasPartialFrame());
    EXPECT_EQ(link.discardedBytes(), 2);

    // A frame cut off by silence is dropped; the next one is whole again.
    link.feed(read.left(6));
    // expire() returns how many bytes it dropped. Without it the next request would be joined to
    // the stale six bytes.
    EXPECT_EQ(link.expire(), 6);
    EXPECT_EQ(link.feed(read), (QList<QByteArray>{read}));
    // A request without an EOT cannot grow for ever.
    EXPECT_TRUE(link.feed(hex("02") + QByteArray(600, 'A')).isEmpty());
    EXPECT_FALSE(link.hasPartialFrame());

    // Relay frames are cut by their length byte, only when enabled.
    const QByteArray relay = relayFrame(1, 7, 0, 1, hex("34 12"));
    // The second byte of a relay frame is 02, the same as an STX, yet no frame may be cut from it
    // here.
    EXPECT_TRUE(link.feed(relay).isEmpty());
    FrameAssembler relayLine(true);
    // The length byte is 24 here, so the assembler knows where the relay frame ends and the 05
    // behind it is not swallowed.
    EXPECT_EQ(relayLine.feed(relay + hex("05") + read),
              (QList<QByteArray>{relay, hex("05"), read}));
}

} // namespace
