// Keys for the duplicate tests of the request lists.
//
// StationRangeKey is the range of a read list block in multi-station mode:
// station, area, address and count, packed without loss into 64 bits.
#ifndef TARVIK_LISTS_REQUEST_KEY_H
#define TARVIK_LISTS_REQUEST_KEY_H

#include "areas/area_table.h"

#include <QtCore/QtGlobal>

namespace lists
{

// Station and area as a VAR_ITEM holds them (8 bits each), the address, and a
// block count: never more than the largest area, so 16 bits hold it.
struct StationRangeKey {
    quint64 bits;

    static StationRangeKey of(quint8 station, quint8 areaType, int address, int count)
    {
        return {quint64(station) << 56 | quint64(areaType) << 48 | quint64(quint32(address)) << 16 |
                quint16(count)};
    }
};

static_assert(areas::kOtherAreaUnits <= 0xFFFF && areas::kWordArea7Words <= 0xFFFF &&
                  areas::kBitAreaBytes + 1 <= 0xFFFF,
              "a block count must fit the 16 bits of a StationRangeKey");

inline bool operator==(StationRangeKey a, StationRangeKey b)
{
    return a.bits == b.bits;
}

// 64-bit finaliser of a multiply-xorshift hash: every input bit reaches every
// output bit, so neighbouring addresses spread over the whole table.
constexpr quint64 mixHash(quint64 h)
{
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdULL;
    h ^= h >> 33;
    h *= 0xc4ceb9fe1a85ec53ULL;
    h ^= h >> 33;
    return h;
}

inline quint64 hashOf(StationRangeKey k)
{
    return mixHash(k.bits);
}

} // namespace lists

#endif
