// Address texts as the host's screens write them.
//
// Areas 0 to 4 name a word in decimal followed by one hexadecimal digit for
// the bit within that word ("12A" is word 12, bit 10, so bit 202); every other
// area takes a plain decimal number.
#include "tarvik_internal.h"

#include <limits>

int StringAddressToInt(int areaType, QString text)
{
    if (areaType < 0 || areaType > 4)
        return text.toInt();

    const int n = text.size();
    if (n == 0)
        return -1;

    // The bit digit is converted like the rest: a character that is not a
    // hexadecimal digit counts as 0.
    const int bit = text.right(1).toInt(nullptr, 16);
    if (n == 1)
        return bit;

    const qint64 word = text.left(n - 1).toInt();
    const qint64 address = word * 16 + bit;
    if (address > std::numeric_limits<int>::max() || address < std::numeric_limits<int>::min())
        return -1;
    return int(address);
}
