// The image layer on its own: values packed into bit and word storage and
// reply payload digits decoded, with no driver instance behind them. This
// program links the image layer's objects, the link layer's below it and Qt
// alone, so it also shows that the layer needs nothing above it.
#include "image/packing.h"
#include "image/payload_digits.h"
#include "link/checksums.h"

#include <gtest/gtest.h>

#include <array>
#include <limits>

namespace
{

QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray out;
    for (int v : values)
        out.append(char(v));
    return out;
}

TEST(image_alone, BitsArePackedWithinTheirLimit)
{
    std::array<quint8, 3> area{0x00, 0xFF, 0x00};
    // Bits 6 to 9: only a value of exactly 1 sets a bit.
    packing::setBits(area.data(), 24, 6, 4, bytes({1, 2, 0, 1}));
    EXPECT_EQ(area[0], 0x40);
    EXPECT_EQ(area[1], 0xFE);
    // Bits 22 to 25 with a limit of 24: bits 24 and 25 are not there.
    packing::setBits(area.data(), 24, 22, 4, bytes({1, 1, 1, 1}));
    EXPECT_EQ(area[2], 0xC0);

    QByteArray out("xyz", 3);
    packing::getBits(out, area.data(), 24, 21, 2);
    EXPECT_EQ(out, bytes({0, 1, 'z'})); // read in place, never truncated
    packing::getBits(out, area.data(), 24, 22, 4);
    EXPECT_EQ(out, bytes({1, 1, 0, 0})); // beyond the limit reads 0
}

TEST(image_alone, WordsArePackedLowByteFirstAndNeverHalfWritten)
{
    std::array<quint16, 4> area{1, 2, 3, 4};
    packing::setWords(area.data(), 4, 1, 3, bytes({0x34, 0x12, 0xCD, 0xAB, 0x99}));
    EXPECT_EQ(area, (std::array<quint16, 4>{1, 0x1234, 0xABCD, 4}));
    packing::setWords(area.data(), 4, -1, 2, bytes({0xFF, 0xFF, 0x07, 0x00}));
    EXPECT_EQ(area[0], 7); // the negative position is skipped

    QByteArray out;
    packing::getWords(out, area.data(), 4, 2, 3);
    EXPECT_EQ(out, bytes({0xCD, 0xAB, 4, 0, 0, 0}));

    const packing::Span s = packing::inside(4, -2, 8);
    EXPECT_EQ(s.lo, 2);
    EXPECT_EQ(s.hi, 6);
}

// The 32-bit count of the usual store against the general span, over
// limits, starts and counts at and around every edge, the extremes of int
// among them: wherever it answers, the span is [0, its count); it answers
// for every start in [0, limit) and for no other.
TEST(image_alone, CountInsideAnAreaIsTheGeneralSpanOfAStartInIt)
{
    constexpr int kMax = std::numeric_limits<int>::max();
    constexpr int kMin = std::numeric_limits<int>::min();
    const int limits[] = {1, 2, 7, 8, 64, 65535, kMax - 1, kMax};
    const int values[] = {kMin,  kMin + 1, -65536, -9,       -8,       -1,       0,
                          1,     6,        7,      8,        9,        63,       64,
                          65534, 65535,    65536,  kMax / 2, kMax - 2, kMax - 1, kMax};
    int answered = 0;
    for (int limit : limits) {
        for (int start : values) {
            for (int count : values) {
                const int n = packing::countInside(limit, start, count);
                const packing::Span s = packing::inside(limit, start, count);
                const bool startInside = start >= 0 && start < limit;
                ASSERT_EQ(n >= 0, startInside)
                    << "limit " << limit << ", start " << start << ", count " << count;
                if (!startInside)
                    continue;
                ++answered;
                ASSERT_EQ(s.lo, 0)
                    << "limit " << limit << ", start " << start << ", count " << count;
                ASSERT_EQ(s.hi, n)
                    << "limit " << limit << ", start " << start << ", count " << count;
            }
        }
    }
    EXPECT_GT(answered, 0);
}

TEST(image_alone, PayloadDigitsDecodeAsTheLinkReadsThem)
{
    for (int c = 0; c < 256; ++c)
        ASSERT_EQ(payload::digit(char(c)), checksums::asciiToDigit(c) & 0xF) << "character " << c;

    // 40 characters: the vector path's whole steps and a remainder.
    const QByteArray text = "0123456789ABCDEFFEDCBA98765432100A1B2C3D";
    quint8 out[20];
    payload::decodeBytes(text.constData(), out, 20);
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(out[i], payload::byteAtPlain(text.constData() + 2 * i)) << "byte " << i;
    EXPECT_EQ(out[0], 0x01);
    EXPECT_EQ(out[7], 0xEF);
    EXPECT_EQ(out[19], 0x3D);

    quint16 words[10];
    payload::decodeWords(text.constData(), words, 10);
    EXPECT_EQ(words[0], 0x2301);
    EXPECT_EQ(words[9], 0x3D2C);
}

} // namespace
