#include "image/payload_digits.h"

namespace payload
{

int digit(char c)
{
    // Same digit values as the link codec's character conversion: '0'..'?'
    // give 0..15, 'A' upward give code - 0x37, anything else 0.
    const int code = quint8(c);
    if (code >= 0x30 && code <= 0x3F)
        return code - 0x30;
    if (code >= 0x41)
        return (code - 0x37) & 0xF;
    return 0;
}

} // namespace payload
