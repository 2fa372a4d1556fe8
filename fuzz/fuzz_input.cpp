/*
 * Turns raw fuzz bytes into numbers, area types, address texts and request counts, with extra
 * weight on values near limits. The readers all draw on byte() and bytes(), which share one
 * position that only moves forward. The order of calls therefore decides what each value becomes,
 * and adding or dropping a read shifts the meaning of the bytes after it.
 */
#include "fuzz_input.h"

#include <limits>

namespace fuzz
{

namespace
{

constexpr int kIntMax = std::numeric_limits<int>::max();
constexpr int kIntMin = std::numeric_limits<int>::min();

const int kEdgeNumbers[] = {
    0,           1,
    2,           3,
    7,           8,
    9,           15,
    16,          17,
    31,          32,
    33,          63,
    64,          127,
    128,         255,
    256,         257,
    511,         512,
    1023,        1024,
    1025,        4095,
    4096,        4097,
    9999,        10000,
    10001,       32767,
    32768,       65535,
    65536,       0x3FFFFFFF,
    0x40000000,  kIntMax / 16,
    kIntMax / 8, kIntMax / 4,
    kIntMax / 2, kIntMax - 8,
    kIntMax - 7, kIntMax - 1,
    kIntMax,     kIntMin,
    kIntMin + 1, kIntMin / 2,
    -1,          -2,
    -7,          -8,
    -9,          -16,
    -255,        -256,
    -1024,       -65536,
    0x7FFF,      0x8000,
    0xFFFF00,    23,
    24,          100,
};
// The 64 entries match the six index bits in number(); a 65th would never be picked.
constexpr int kEdgeCount = int(sizeof kEdgeNumbers / sizeof kEdgeNumbers[0]);

const int kOddAreas[] = {-1, 10, 11, 12, 255, 256, 300, 65535, 65536, kIntMax, kIntMin, -7};
constexpr int kOddAreaCount = int(sizeof kOddAreas / sizeof kOddAreas[0]);

const char *const kOddTexts[] = {
    "",          "0",          "F",          "f",           "G",           "12A",
    "-1",        "-10",        "+5",         " 7",          "7 ",          "0x10",
    "1e3",       "2147483647", "2147483648", "-2147483648", "99999999999", "134217727F",
    "134217728", "1342177270", "FFFFFFFF",   "00000000010", "٣",           "1\xc3\xa9",
    "4095",      "255",        "256",        "9999",        "10000",       "65535",
};
constexpr int kOddTextCount = int(sizeof kOddTexts / sizeof kOddTexts[0]);

} // namespace

uint8_t Input::byte()
{
    return atEnd() ? 0 : data_[pos_++];
}

uint16_t Input::u16()
{
    // Read in its own statement because the operands of | have no fixed order, and two calls in
    // one expression could swap the bytes.
    const uint16_t lo = byte();
    return uint16_t(lo | uint16_t(byte()) << 8);
}

int32_t Input::i32()
{
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v |= uint32_t(byte()) << (8 * i);
    return int32_t(v);
}

int Input::below(int n)
{
    // An n of 1 or less consumes no byte, and an n above 256 still gives at most 255.
    return n <= 1 ? 0 : byte() % n;
}

int Input::number()
{
    // The top two bits pick the kind and the low six may hold the value or index: 0x45 takes table
    // entry 5, which is 8.
    const uint8_t b = byte();
    switch (b >> 6) {
    case 0:
        return b & 63;
    case 1:
        return kEdgeNumbers[(b & 63) % kEdgeCount];
    case 2:
        return u16();
    default:
        return i32();
    }
}

int Input::areaType()
{
    const uint8_t b = byte();
    if (b < 200)
        return b % 10;
    return kOddAreas[(b - 200) % kOddAreaCount];
}

QString Input::addressText(int areaType)
{
    const uint8_t b = byte();
    switch (b % 4) {
    case 0:
    case 1:
        return addressTextOf(areaType, number());
    case 2: {
        const QByteArray raw = bytes(byte() % 16);
        return QString::fromLatin1(raw);
    }
    default:
        return QString::fromUtf8(kOddTexts[(b >> 2) % kOddTextCount]);
    }
}

QByteArray Input::bytes(int n)
{
    if (n <= 0)
        return QByteArray();
    const size_t take = qMin<size_t>(size_t(n), left());
    const QByteArray out(reinterpret_cast<const char *>(data_ + pos_), int(take));
    pos_ += take;
    return out;
}

int Input::modestCount(int count, qint64 perPiece)
{
    const qint64 most = kUsualPieces * qBound<qint64>(1, perPiece, 1 << 20);
    // A count within the limit, negatives included, costs no byte. Past the end of the input
    // below() gives 0, so a large count stays whole. Otherwise 1000 with perPiece 1 is cut to 1 +
    // 1000 % 64 = 41.
    if (count <= most || below(16) == 0)
        return count;
    return int(1 + qint64(count) % most);
}

int Input::writeCount(int areaType, int count, int blockSize)
{
    const bool bits = areaType >= 0 && areaType <= 6;
    return modestCount(count, bits ? 1 : blockSize);
}

int Input::readCount(int areaType, int count, int blockSize)
{
    const bool bits = areaType >= 0 && areaType <= 6;
    // Widened before the multiplication so a large blockSize can't overflow. With blockSize 16 a
    // piece is 128 bits and the limit 8192.
    return modestCount(count, bits ? 8 * qint64(blockSize) : blockSize);
}

QString addressTextOf(int areaType, qint64 address)
{
    // 171 becomes "10B": word 10, bit 11. A negative number stays plain decimal even in these
    // areas.
    if (areaType >= 0 && areaType <= 4 && address >= 0)
        return QString::number(address / 16) + QString::number(address % 16, 16).toUpper();
    return QString::number(address);
}

} // namespace fuzz
