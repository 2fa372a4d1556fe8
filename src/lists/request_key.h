// Hash keys for the duplicate tests of the request lists.
//
// RangeKey is the range of a request: station, area, address and count.
// OwnedRangeKey adds the requester (ownerKind, ownerId), so equal ranges
// asked for by different requesters stay apart.
#ifndef TARVIK_LISTS_REQUEST_KEY_H
#define TARVIK_LISTS_REQUEST_KEY_H

#include "tarvik_records.h"

#include <QtCore/QHash>
#include <QtCore/QSet>

namespace lists
{

struct RangeKey {
    int station;
    int areaType;
    int address;
    int count;

    static RangeKey of(const RW_VAR &v) { return {v.station, v.areaType, v.address, v.count}; }
};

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

// Both keys are plain ints without padding, so their bytes are their value.
static_assert(sizeof(RangeKey) == 4 * sizeof(int), "RangeKey must not be padded");
static_assert(sizeof(OwnedRangeKey) == 6 * sizeof(int), "OwnedRangeKey must not be padded");

inline bool operator==(const RangeKey &a, const RangeKey &b)
{
    return a.station == b.station && a.areaType == b.areaType && a.address == b.address &&
           a.count == b.count;
}

inline bool operator==(const OwnedRangeKey &a, const OwnedRangeKey &b)
{
    return a.ownerKind == b.ownerKind && a.ownerId == b.ownerId && a.station == b.station &&
           a.areaType == b.areaType && a.address == b.address && a.count == b.count;
}

inline uint qHash(const RangeKey &k, uint seed = 0)
{
    return qHashBits(&k, sizeof k, seed);
}
inline uint qHash(const OwnedRangeKey &k, uint seed = 0)
{
    return qHashBits(&k, sizeof k, seed);
}

} // namespace lists

#endif
