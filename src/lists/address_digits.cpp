#include "lists/address_digits.h"

#include <limits>

namespace lists
{

int convertedAddress(int areaType, const QString &text)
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

} // namespace lists
