#include "image/payload_digits.h"

#include "tarvik_internal.h"

namespace payload
{

DigitTable::DigitTable()
{
    for (int c = 0; c < 256; ++c)
        value[c] = quint8(ASCIIToDigital(c) & 0xF);
}

const DigitTable digits;

} // namespace payload
