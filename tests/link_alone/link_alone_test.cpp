// The link layer on its own: frames written, replies judged and check sums
// taken with no driver instance behind them. This program links the link
// layer's objects and Qt alone, so it also shows that the layer needs nothing
// above it.
#include "link/checksums.h"
#include "link/frame_limits.h"
#include "link/hex_frame.h"
#include "link/read_frames.h"
#include "link/relay_frames.h"
#include "link/reply_check.h"
#include "link/write_frames.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{

QByteArray hex(const char *text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

QString hexOf(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toHex(' ').toUpper());
}

RW_VAR request(int areaType, int address, int count, const char *data = "")
{
    RW_VAR v;
    v.areaType = areaType;
    v.address = address;
    v.count = count;
    v.data = hex(data);
    return v;
}

struct ReadCase {
    const char *name;
    int areaType, address, count;
    const char *frame;
    int replyLen, dataLen;
};

// The same requests and frames as the driver's own frame tests.
const ReadCase kReads[] = {
    {"bit area 0, bit 16, 2 bytes", 0, 16, 2, "02 67 46 42 41 32 30 32 04 43 38", 9, 4},
    {"bit area 1, bit 0, 1 byte", 1, 0, 1, "02 67 46 42 38 30 30 31 04 42 43", 7, 2},
    {"word area 7, word 3, 2 words", 7, 3, 2, "02 67 46 43 38 36 30 34 04 43 36", 13, 8},
    {"count 0", 0, 0, 0, "02 67 46 42 41 30 30 30 04 43 34", 5, 0},
    {"last byte address and largest byte count", 6, 168, 255, "02 67 46 42 46 46 46 46 04 30 42",
     515, 510},
    {"word area 7, largest word and count that fit", 7, 63, 127, "02 67 46 43 46 45 46 45 04 30 41",
     513, 508},
};

TEST(link_alone, ReadRequests)
{
    for (const ReadCase &c : kReads) {
        SCOPED_TRACE(c.name);
        const RW_VAR v = request(c.areaType, c.address, c.count);
        const bool bits = frame_limits::isBitArea(c.areaType);
        ASSERT_TRUE(bits ? frame_limits::bitReadFits(v) : frame_limits::wordReadFits(v));
        const unsigned address =
            unsigned(bits ? frame_limits::bitByteAddress(v) : frame_limits::wordByteAddress(v));
        const unsigned bytes = unsigned(bits ? c.count : 2 * c.count);
        QByteArray f(read_frames::kRequestLen, '\0');
        read_frames::putRequest(f.data(), bits ? 'B' : 'C', address, bytes);
        EXPECT_EQ(hexOf(f), hexOf(hex(c.frame)));
        const int dataLen =
            c.count * (bits ? read_frames::kBitCharsPerCount : read_frames::kWordCharsPerCount);
        EXPECT_EQ(dataLen, c.dataLen);
        EXPECT_EQ(dataLen + read_frames::kReplyOverhead, c.replyLen);
    }
}

struct WriteCase {
    const char *name;
    int areaType, address, count;
    const char *data;
    const char *frame;
};

const WriteCase kWrites[] = {
    {"set bit 13 of area 2", 2, 13, 1, "01", "02 6F 46 42 41 35 32 30 04 44 33"},
    {"value 2 clears", 2, 13, 1, "02", "02 70 46 42 41 35 44 46 04 46 43"},
    {"no value clears", 2, 13, 1, "", "02 70 46 42 41 35 44 46 04 46 43"},
    {"bit 8 starts the next byte", 0, 8, 1, "01", "02 6F 46 42 41 31 30 31 04 43 45"},
    {"one word to area 9", 9, 1, 1, "34 12", "02 77 46 43 36 32 30 32 33 34 31 32 04 39 38"},
    {"missing value bytes are sent as 0", 7, 0, 2, "34 12",
     "02 77 46 43 38 30 30 34 33 34 31 32 30 30 30 30 04 35 41"},
    {"word write of no word", 7, 0, 0, "", "02 77 46 43 38 30 30 30 04 43 43"},
};

TEST(link_alone, WriteRequests)
{
    for (const WriteCase &c : kWrites) {
        SCOPED_TRACE(c.name);
        const RW_VAR v = request(c.areaType, c.address, c.count, c.data);
        QByteArray f;
        if (frame_limits::isBitArea(c.areaType)) {
            ASSERT_TRUE(frame_limits::bitWriteFits(v));
            f.resize(write_frames::kBitWriteLen);
            write_frames::putBitWrite(f.data(), v);
        } else {
            ASSERT_TRUE(frame_limits::wordWriteFits(v));
            f.resize(write_frames::wordWriteLen(v.count));
            write_frames::putWordWrite(f.data(), v);
        }
        EXPECT_EQ(hexOf(f), hexOf(hex(c.frame)));
    }
}

// A read request and a bit write add their byte sum from their fields: for
// every byte field value of each, the sum field is the byte sum of the
// frame's bytes between STX and the sum, as a frame read back would give it.
TEST(link_alone, FrameSumsAddedFromTheFieldsAreTheSumsOfTheFramesBytes)
{
    const auto sumField = [](const QByteArray &f) { return f.mid(f.size() - 2); };
    const auto bytesSum = [](const QByteArray &f) {
        char sum[2];
        hex_frame::putHexByte(sum, hex_frame::byteSumPlain(f.constData() + 1, f.size() - 3));
        return QByteArray(sum, 2);
    };
    QByteArray f(read_frames::kRequestLen, '\0');
    for (const char kind : {'B', 'C'}) {
        for (unsigned address = 0; address < 256; ++address) {
            for (unsigned count = 0; count < 256; ++count) {
                read_frames::putRequest(f.data(), kind, address, count);
                ASSERT_EQ(sumField(f), bytesSum(f))
                    << kind << " address " << address << " count " << count;
            }
        }
    }
    QByteArray w(write_frames::kBitWriteLen, '\0');
    for (int area = 0; area < 7; ++area) {
        for (int address = 0; address < 8 * 256; ++address) {
            for (const char *value : {"01", "00"}) {
                const RW_VAR v = request(area, address, 1, value);
                if (!frame_limits::bitWriteFits(v))
                    continue;
                write_frames::putBitWrite(w.data(), v);
                ASSERT_EQ(sumField(w), bytesSum(w))
                    << "area " << area << " bit " << address << " value " << value;
            }
        }
    }
}

// The relay request of the examples: owner kind 2, node 3, station 1, word
// area 7, word 100.
RW_VAR relayExample(int count)
{
    RW_VAR v = request(7, 100, count);
    v.ownerKind = 2;
    v.nodeId = 3;
    v.station = 1;
    return v;
}

TEST(link_alone, RelayFrames)
{
    const RW_VAR read = relayExample(10);
    QByteArray f(relay_frames::kReadLen, '\0');
    relay_frames::putRead(f.data(), read);
    EXPECT_EQ(hexOf(f), "16 02 00 03 01 00 07 00 00 00 64 00 0A 00 00 00 00 00 00 00 00 91");
    EXPECT_EQ(relay_frames::readDataLen(read), 40);

    RW_VAR write = relayExample(1);
    write.rwFlag = 1;
    write.data = hex("34 12");
    ASSERT_TRUE(frame_limits::relayWriteFits(write));
    QByteArray w(relay_frames::writeLen(write), '\0');
    relay_frames::putWrite(w.data(), write);
    EXPECT_EQ(hexOf(w), "18 02 01 03 01 00 07 00 00 00 64 00 01 00 00 00 00 00 00 00 00 34 12 D1");

    write.data = QByteArray(frame_limits::kMaxRelayWriteBytes + 1, '\0');
    EXPECT_FALSE(frame_limits::relayWriteFits(write));
}

// The awaited frame's record of a link exchange, serving a request of the
// given direction.
Protocol linkFrame(int rwFlag)
{
    Protocol p;
    p.var.rwFlag = rwFlag;
    return p;
}

struct VerdictCase {
    const char *name;
    const char *reply;
    bool probe; // the reply to a probe, else to a request frame
    int rwFlag;
    bool awaited;
    int verdict;
};

const VerdictCase kVerdicts[] = {
    {"probe answered by ACK", "06", true, 0, true, reply_check::kAcknowledged},
    {"probe answered by NAK", "15", true, 0, true, reply_check::kInvalid},
    {"probe answered by two ACKs", "06 06", true, 1, true, reply_check::kInvalid},
    {"bit read of 0xA5", "06 58 41 35 04 37 41", false, 0, true, reply_check::kData},
    {"write acknowledgement", "06 58 30 04 33 34", false, 1, true, reply_check::kAcknowledged},
    {"direction 3", "06 58 30 04 33 34", false, 3, true, reply_check::kInvalid},
    {"wrong sum", "06 58 30 04 33 35", false, 1, true, reply_check::kInvalid},
    {"no EOT before the sum", "06 58 30 05 33 34", false, 1, true, reply_check::kInvalid},
    {"no frame awaited", "06 58 30 04 33 34", false, 1, false, reply_check::kInvalid},
};

TEST(link_alone, ReplyVerdicts)
{
    for (const VerdictCase &c : kVerdicts) {
        SCOPED_TRACE(c.name);
        const QByteArray reply = hex(c.reply);
        const Protocol frame = linkFrame(c.rwFlag);
        const QList<Protocol> frames = c.awaited ? QList<Protocol>{frame} : QList<Protocol>{};
        const int verdict =
            c.probe ? reply_check::probeVerdict(reply.constData(), reply.size())
                    : reply_check::requestVerdict(reply.constData(), reply.size(), frames);
        EXPECT_EQ(verdict, c.verdict);
    }
}

// The awaited relay read of count words (bytes of bits for a bit area).
Protocol relayRead(int areaType, int count)
{
    RW_VAR v = relayExample(count);
    v.areaType = areaType;
    Protocol p;
    p.var = v;
    p.frame = QByteArray(relay_frames::kReadLen, '\0');
    relay_frames::putRead(p.frame.data(), v);
    p.dataPos = 2;
    p.dataLen = relay_frames::readDataLen(v);
    p.replyLen = p.dataLen + relay_frames::kReplyOverhead;
    return p;
}

TEST(link_alone, RelayReplyMustFitItsFrame)
{
    const Protocol p = relayRead(relayExample(2).areaType, 2);

    const QByteArray good = hex("06 58 33 34 31 32 43 44 41 42 30 31 30 32 30 33 04 46 45");
    ASSERT_EQ(good.size(), p.replyLen);
    EXPECT_EQ(reply_check::requestVerdict(good.constData(), good.size(), {p}), reply_check::kData);

    // Well formed, but the write acknowledgement cannot answer a read.
    const QByteArray ack = hex("06 58 30 04 33 34");
    EXPECT_EQ(reply_check::requestVerdict(ack.constData(), ack.size(), {p}), reply_check::kInvalid);
}

// A reply to a relay read: the payload, the six relay characters after it
// and the sum made to fit.
QByteArray relayReply(const QByteArray &payload, const QByteArray &relay = "010203")
{
    QByteArray r = QByteArray("\x06X") + payload + relay + '\x04';
    char sum[2];
    hex_frame::putHexByte(sum, hex_frame::byteSum(r.constData() + 2, r.size() - 2));
    return r + QByteArray(sum, 2);
}

// Every byte value at every position of relay payloads of many lengths
// (none, shorter than a wide step of sixteen, one or more steps with every
// even tail): the reply is data exactly when every payload character is a
// hex digit of either case; the six relay characters after the payload are
// free.
TEST(link_alone, RelayPayloadIsHexDigitsAtEveryPosition)
{
    static const char kDigits[] = "0123456789ABCDEFabcdef";
    const struct {
        int areaType, count;
    } reads[] = {{7, 0}, {7, 1}, {7, 2}, {7, 3}, {7, 4}, {7, 5},  {7, 8},  {7, 9}, {0, 1},
                 {0, 3}, {0, 5}, {0, 7}, {0, 8}, {0, 9}, {0, 15}, {0, 17}, {0, 23}};
    int refused = 0;
    int positions = 0;
    for (const auto &read : reads) {
        const Protocol p = relayRead(read.areaType, read.count);
        SCOPED_TRACE(p.dataLen);
        QByteArray payload;
        for (int i = 0; i < p.dataLen; ++i)
            payload += kDigits[(i * 5) % 22];
        const QByteArray good = relayReply(payload);
        ASSERT_EQ(good.size(), p.replyLen);
        ASSERT_EQ(reply_check::requestVerdict(good.constData(), good.size(), {p}),
                  reply_check::kData);
        const QByteArray freeRelay = relayReply(payload, QByteArray("\xFFG \x00zz", 6));
        EXPECT_EQ(reply_check::requestVerdict(freeRelay.constData(), freeRelay.size(), {p}),
                  reply_check::kData);

        for (int at = 0; at < p.dataLen; ++at) {
            for (int b = 0; b < 256; ++b) {
                QByteArray changed = payload;
                changed[at] = char(b);
                const QByteArray reply = relayReply(changed);
                const bool digit = b != 0 && std::strchr(kDigits, b) != nullptr;
                const int verdict =
                    reply_check::requestVerdict(reply.constData(), reply.size(), {p});
                ASSERT_EQ(verdict, digit ? reply_check::kData : reply_check::kInvalid)
                    << "character " << at << " is " << b;
                refused += verdict == reply_check::kInvalid;
            }
        }
        positions += p.dataLen;
    }
    // The 234 other byte values were refused at every payload position.
    EXPECT_EQ(refused, 234 * positions);
}

TEST(link_alone, CheckSums)
{
    const unsigned char digits[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
    EXPECT_EQ(checksums::sum(digits, 9), 0x1DD);
    EXPECT_EQ(checksums::crc(digits, 9), 0x4B37);
    EXPECT_EQ(checksums::lrc(digits, 9), 0x23);
    EXPECT_EQ(checksums::xorOf(digits, 9), 0x31);
    EXPECT_EQ(checksums::sum(nullptr, 0), 0);
    EXPECT_EQ(checksums::crc(nullptr, 0), 0xFFFF);
    for (int v = 0; v < 16; ++v)
        EXPECT_EQ(checksums::asciiToDigit(checksums::digitToAscii(v)), v);
}

} // namespace
