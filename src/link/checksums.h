// Check sums of the link and the hexadecimal character conversions, on the
// bytes given: the exported codec functions (core/exports/legacy_exports.cpp) are these.
#ifndef TARVIK_LINK_CHECKSUMS_H
#define TARVIK_LINK_CHECKSUMS_H

#include "link/hex_frame.h"

namespace checksums
{

// Low 16 bits of the byte sum.
inline int sum(const unsigned char *buf, unsigned short len)
{
    if (!buf)
        return 0;
    return int(hex_frame::byteSum(reinterpret_cast<const char *>(buf), len));
}

// CRC-16 with the reflected polynomial 0xA001, started at 0xFFFF.
inline int crc(const unsigned char *buf, unsigned short len)
{
    unsigned crc = 0xFFFF;
    if (!buf)
        return int(crc);
    for (unsigned short i = 0; i < len; ++i) {
        crc ^= buf[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1u) ? (crc >> 1) ^ 0xA001u : crc >> 1;
    }
    return int(crc);
}

// Two's complement of the low byte of the byte sum, as 1..256.
inline int lrc(const unsigned char *buf, unsigned short len)
{
    // 65535 bytes of 0xFF add up to less than 2^24: the sum is never reduced.
    unsigned sum = 0;
    if (buf)
        for (unsigned short i = 0; i < len; ++i)
            sum += buf[i];
    return int((~sum & 0xFFu) + 1);
}

// Exclusive or of every byte.
inline int xorOf(const unsigned char *buf, unsigned short len)
{
    unsigned x = 0;
    if (buf)
        for (unsigned short i = 0; i < len; ++i)
            x ^= buf[i];
    return int(x);
}

// Character of a digit value, '0'..'9' then 'A' onwards.
inline int digitToAscii(int value)
{
    if (value <= 9)
        return value + 0x30;
    // Values far above 15 wrap instead of overflowing; no caller passes them.
    return int(unsigned(value) + 0x37u);
}

// Digit value of a character, the inverse of digitToAscii; 0 below '0' and for '@'.
inline int asciiToDigit(int code)
{
    if (code <= 0x2F || code == 0x40)
        return 0;
    if (code <= 0x3F)
        return code - 0x30;
    return code - 0x37;
}

} // namespace checksums

#endif
