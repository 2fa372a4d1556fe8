#include "contract.h"

#include <limits>

namespace fuzz
{

namespace
{

// Controller byte address of the first element of each area.
const int kBitAreaBase[7] = {0xA0, 0x80, 0xA4, 0xB4, 0xC4, 0xE4, 0xEA};
const int kWordAreaBase[3] = {0x80, 0x00, 0x60};

} // namespace

bool isResultCode(int code)
{
    if (code == 0 || code == 1 || code == 100)
        return true;
    for (int base : {10, 40, 70, 110, 140, 170})
        if (code > base && code <= base + 12)
            return true;
    return false;
}

bool linkCanWrite(const RW_VAR &r)
{
    if (r.address < 0 || r.count < 0)
        return false;
    if (r.areaType >= 0 && r.areaType <= 6)
        return kBitAreaBase[r.areaType] + qint64(r.address) / 8 <= 0xFF;
    if (r.areaType >= 7 && r.areaType <= 9)
        return kWordAreaBase[r.areaType - 7] + 2 * qint64(r.address) <= 0xFF &&
               2 * qint64(r.count) <= 0xFF;
    return false;
}

bool linkCanRead(const RW_VAR &r)
{
    if (r.areaType >= 0 && r.areaType <= 6)
        return linkCanWrite(r) && r.count <= 0xFF;
    return linkCanWrite(r);
}

bool relayCanRead(const RW_VAR &r)
{
    return r.count >= 0 && r.count <= 0xFFFF;
}

qint64 expectedAddress(int areaType, const QString &text)
{
    if (areaType < 0 || areaType > 4)
        return text.toInt();
    const int n = text.size();
    if (n == 0)
        return -1;
    const qint64 bit = text.right(1).toInt(nullptr, 16);
    if (n == 1)
        return bit;
    const qint64 address = qint64(text.left(n - 1).toInt()) * 16 + bit;
    if (address > std::numeric_limits<int>::max() || address < std::numeric_limits<int>::min())
        return -1;
    return address;
}

} // namespace fuzz
