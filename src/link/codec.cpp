// Check sums of the link and the hexadecimal character conversions.
#include "link/hex_frame.h"
#include "tarvik_internal.h"

int CalSUM(unsigned char *buf, unsigned short len)
{
    if (!buf)
        return 0;
    return int(hex_frame::byteSum(reinterpret_cast<const char *>(buf), len));
}

int CalCRC(unsigned char *buf, unsigned short len)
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

int CalLRC(unsigned char *buf, unsigned short len)
{
    // 65535 bytes of 0xFF add up to less than 2^24: the sum is never reduced.
    unsigned sum = 0;
    if (buf)
        for (unsigned short i = 0; i < len; ++i)
            sum += buf[i];
    return int((~sum & 0xFFu) + 1);
}

int CalXOR(unsigned char *buf, unsigned short len)
{
    unsigned x = 0;
    if (buf)
        for (unsigned short i = 0; i < len; ++i)
            x ^= buf[i];
    return int(x);
}

int DigitalToASCII(int value)
{
    if (value <= 9)
        return value + 0x30;
    // Values far above 15 wrap instead of overflowing; no caller passes them.
    return int(unsigned(value) + 0x37u);
}

int ASCIIToDigital(int code)
{
    if (code <= 0x2F || code == 0x40)
        return 0;
    if (code <= 0x3F)
        return code - 0x30;
    return code - 0x37;
}
