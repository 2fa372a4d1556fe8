// The exported check sums and character conversions, over the link's own
// (link/checksums.h).
#include "link/checksums.h"
#include "tarvik_internal.h"

int CalSUM(unsigned char *buf, unsigned short len)
{
    return checksums::sum(buf, len);
}

int CalCRC(unsigned char *buf, unsigned short len)
{
    return checksums::crc(buf, len);
}

int CalLRC(unsigned char *buf, unsigned short len)
{
    return checksums::lrc(buf, len);
}

int CalXOR(unsigned char *buf, unsigned short len)
{
    return checksums::xorOf(buf, len);
}

int DigitalToASCII(int value)
{
    return checksums::digitToAscii(value);
}

int ASCIIToDigital(int code)
{
    return checksums::asciiToDigit(code);
}
