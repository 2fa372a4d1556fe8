// Keys for the duplicate tests of the request lists.
//
// StationRangeKey is the range of a read list block in multi-station mode:
// station, area, address and count, packed without loss into 64 bits.
// OwnedRangeKey is the range of a one-shot read together with its requester
// (ownerKind, ownerId), so equal ranges asked for by different requesters
// stay apart.
#ifndef TARVIK_LISTS_REQUEST_KEY_H
#define TARVIK_LISTS_REQUEST_KEY_H

#include "areas/area_table.h"
#include "tarvik_records.h"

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

struct OwnedRangeKey {
    int ownerKind;
    int ownerId;
    int station;
    int areaType;
    int address;
    int count;

    static OwnedRangeKey of(const RW_VAR &v)
    {
        return {v.ownerKind, v.ownerId, v.station, v.areaType, v.address, v.count};
    }
};

inline bool operator==(StationRangeKey a, StationRangeKey b)
{
    return a.bits == b.bits;
}

inline bool operator==(const OwnedRangeKey &a, const OwnedRangeKey &b)
{
    return a.ownerKind == b.ownerKind && a.ownerId == b.ownerId && a.station == b.station &&
           a.areaType == b.areaType && a.address == b.address && a.count == b.count;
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

constexpr quint64 pairOf(int high, int low)
{
    return quint64(quint32(high)) << 32 | quint32(low);
}

inline quint64 hashOf(StationRangeKey k)
{
    return mixHash(k.bits);
}

inline quint64 hashOf(const OwnedRangeKey &k)
{
    return mixHash(pairOf(k.address, k.count) ^ mixHash(pairOf(k.station, k.areaType) ^
                                                        mixHash(pairOf(k.ownerKind, k.ownerId))));
}

} // namespace lists

#endif
