// Check sums and hexadecimal conversions of the link, against published
// answers and hand-computed sums.
#include "driver_fixture.h"

#include <cstring>
#include <vector>

namespace
{

std::vector<unsigned char> bytesOf(const char *text)
{
    return std::vector<unsigned char>(text, text + std::strlen(text));
}

unsigned short lengthOf(const std::vector<unsigned char> &v)
{
    return (unsigned short)(v.size());
}

struct SumCase {
    const char *name;
    std::vector<unsigned char> bytes;
    int sum, crc, lrc, xorValue;
};

// CRC values are the published CRC-16/MODBUS check value and the CRCs of
// two well-known register requests (sent on the wire as C5 CD and 31 CA);
// -1 where no published value is at hand.
const SumCase kSumCases[] = {
    {"empty", {}, 0, 0xFFFF, 0x100, 0},
    {"digits 1..9", bytesOf("123456789"), 0x1DD, 0x4B37, 0x23, 0x31},
    {"read 10 registers", {0x01, 0x03, 0x00, 0x00, 0x00, 0x0A}, 0x0E, 0xCDC5, 0xF2, 0x08},
    {"read 1 input", {0x01, 0x04, 0x00, 0x00, 0x00, 0x01}, 0x06, 0xCA31, 0xFA, 0x04},
    {"low byte of sum zero", {0x80, 0x80}, 0x100, -1, 0x100, 0},
    {"one byte", {0x5A}, 0x5A, -1, 0xA6, 0x5A},
    {"two bytes", {0x12, 0x34}, 0x46, -1, 0xBA, 0x26},
    {"bit write request body",
     {0x67, 0x46, 0x42, 0x41, 0x32, 0x30, 0x32, 0x04},
     0x1C8,
     -1,
     0x38,
     0x16},
};

TEST(link_codec, CheckSumsOfKnownInputs)
{
    for (const SumCase &c : kSumCases) {
        SCOPED_TRACE(c.name);
        std::vector<unsigned char> buf = c.bytes;
        unsigned char *p = buf.empty() ? nullptr : buf.data();
        EXPECT_EQ(CalSUM(p, lengthOf(buf)), c.sum);
        if (c.crc >= 0) {
            EXPECT_EQ(CalCRC(p, lengthOf(buf)), c.crc);
        }
        EXPECT_EQ(CalLRC(p, lengthOf(buf)), c.lrc);
        EXPECT_EQ(CalXOR(p, lengthOf(buf)), c.xorValue);
        EXPECT_EQ(buf, c.bytes) << "a check sum wrote to its input";
    }
}

TEST(link_codec, SumIsReducedModulo65536)
{
    std::vector<unsigned char> ff(300, 0xFF);
    EXPECT_EQ(CalSUM(ff.data(), lengthOf(ff)), 0x2AD4); // 76500 - 65536

    // 65535 bytes of 0xFF: 16711425, reduced 0xFF01; the LRC uses the
    // unreduced sum, whose low byte is 0x01.
    std::vector<unsigned char> most(65535, 0xFF);
    EXPECT_EQ(CalSUM(most.data(), 65535), 0xFF01);
    EXPECT_EQ(CalLRC(most.data(), 65535), 0xFF);
}

TEST(link_codec, ReadsOnlyTheGivenLength)
{
    unsigned char buf[] = {0x10, 0x20, 0x30, 0xEE};
    EXPECT_EQ(CalSUM(buf, 3), 0x60);
    EXPECT_EQ(CalXOR(buf, 3), 0x00);
    EXPECT_EQ(CalLRC(buf, 3), 0xA0);
    unsigned char three[] = {0x10, 0x20, 0x30};
    EXPECT_EQ(CalCRC(buf, 3), CalCRC(three, 3));
}

TEST(link_codec, ZeroLengthTouchesNoByte)
{
    EXPECT_EQ(CalSUM(nullptr, 0), 0);
    EXPECT_EQ(CalCRC(nullptr, 0), 0xFFFF);
    EXPECT_EQ(CalLRC(nullptr, 0), 256);
    EXPECT_EQ(CalXOR(nullptr, 0), 0);
}

TEST(link_codec, CrcOfOneByteFollowsTheShiftRule)
{
    // 0xFFFF ^ 0x00 = 0xFFFF; eight steps of shift-and-0xA001 by hand give 0x40BF.
    unsigned char zero = 0;
    EXPECT_EQ(CalCRC(&zero, 1), 0x40BF);
}

TEST(link_codec, DigitalToAsciiIsUpperCaseAndUnmasked)
{
    const struct {
        int value, code;
    } cases[] = {{0, '0'}, {9, '9'}, {10, 'A'}, {15, 'F'}, {16, 0x47}, {-1, 0x2F}, {-100, -52}};
    for (const auto &c : cases)
        EXPECT_EQ(DigitalToASCII(c.value), c.code) << "value " << c.value;
}

TEST(link_codec, AsciiToDigitalByRanges)
{
    const struct {
        int code, value;
    } cases[] = {{'0', 0},  {'9', 9},  {':', 10}, {'?', 15}, {0x40, 0},
                 {'A', 10}, {'F', 15}, {'G', 16}, {'a', 42}, {'f', 47},
                 {0x20, 0}, {0x2F, 0}, {-5, 0},   {0, 0},    {0xFF, 0xC8}};
    for (const auto &c : cases)
        EXPECT_EQ(ASCIIToDigital(c.code), c.value) << "code " << c.code;
}

TEST(link_codec, HexRoundTripOfEveryNibble)
{
    for (int v = 0; v < 16; ++v)
        EXPECT_EQ(ASCIIToDigital(DigitalToASCII(v)), v);
}

} // namespace
