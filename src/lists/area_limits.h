// Whole sizes of the controller's memory areas, in the units of a request
// count: bits for the bit areas 0..6, words for the word areas 7..9.
//
// The list builders cut a count larger than its area down to the area's size
// before cutting it into blocks, so a single bad count cannot build a
// request list of millions of entries.
#ifndef TARVIK_LISTS_AREA_LIMITS_H
#define TARVIK_LISTS_AREA_LIMITS_H

#include "core/tarvik.h"

namespace lists
{

// Size given to area types outside 0..9, which some paths queue like a word
// area.
constexpr int kOtherAreaUnits = 10000;

constexpr bool isBitArea(int areaType)
{
    return areaType >= 0 && areaType <= 6;
}
constexpr bool isWordArea(int areaType)
{
    return areaType >= 7 && areaType <= 9;
}

constexpr int areaUnits(int areaType)
{
    if (areaType >= 0 && areaType <= 4)
        return Tarvik::kBitAreaBytes * 8;
    if (areaType == 5 || areaType == 6)
        return Tarvik::kSmallBitAreaBytes * 8;
    if (areaType == 7)
        return Tarvik::kWordArea7Words;
    if (areaType == 8 || areaType == 9)
        return Tarvik::kSmallWordAreaWords;
    return kOtherAreaUnits;
}

// The count with anything beyond the area's size cut off; negative counts
// stay as they are (they give no request).
constexpr int clipCount(int areaType, int count)
{
    return count > areaUnits(areaType) ? areaUnits(areaType) : count;
}

} // namespace lists

#endif
