// Byte-level helpers of the link frames: control characters, hexadecimal
// fields and the byte sum, written straight into a frame's bytes.
#ifndef TARVIK_LINK_HEX_FRAME_H
#define TARVIK_LINK_HEX_FRAME_H

#include <QtCore/QtGlobal>

namespace hex_frame
{

constexpr char kStx = 0x02;
constexpr char kEot = 0x04;
constexpr char kEnq = 0x05;
constexpr char kAck = 0x06;

// Upper-case hexadecimal character of the low 4 bits of a value: the
// character DigitalToASCII gives for 0..15.
inline char hexDigit(unsigned value)
{
    const unsigned nibble = value & 0xFu;
    return char(nibble < 10 ? '0' + nibble : 'A' + (nibble - 10));
}

// Writes the low byte of value as two hexadecimal characters, high nibble
// first, at out[0] and out[1].
inline void putHexByte(char *out, unsigned value)
{
    out[0] = hexDigit(value >> 4);
    out[1] = hexDigit(value);
}

// True when in[0] and in[1] are exactly the two characters putHexByte
// writes for the low byte of value.
inline bool isHexByte(const char *in, unsigned value)
{
    return in[0] == hexDigit(value >> 4) && in[1] == hexDigit(value);
}

// Sum of n bytes taken as unsigned values, modulo 65536. The length is not
// bounded by 16 bits, so replies and frames of any size can be summed.
inline unsigned byteSum(const char *bytes, qint64 n)
{
    unsigned sum = 0;
    for (qint64 i = 0; i < n; ++i)
        sum += static_cast<unsigned char>(bytes[i]);
    return sum & 0xFFFFu;
}

} // namespace hex_frame

#endif
