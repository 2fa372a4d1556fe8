#include "image/payload_digits.h"

#include "tarvik_internal.h"

namespace payload
{

int digit(char c)
{
    return ASCIIToDigital(quint8(c)) & 0xF;
}

} // namespace payload
