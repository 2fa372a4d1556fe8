// The memory areas of the controller, in one table: per area type whether it
// holds bits or words, how large the register image of it is, where it lives
// in the controller's byte address space, and how far a link frame and a
// relay frame reach into it. With it the checked arithmetic of an address
// and a count in an area, done in 64 bits so that no int range wraps.
//
// A link frame names its first controller byte in one byte (0x00..0xFF);
// every area starts at a fixed controller byte, so an area's addresses are
// reachable only as far as that byte field goes from its base. A relay frame
// carries the address in four bytes and the count in two, so it reaches
// every address of the register image.
//
// Header only, constexpr and free of exported symbols: the lists, the link
// frames, the image, the instance's array sizes and the tools all take their
// area facts from here.
#ifndef TARVIK_AREAS_AREA_TABLE_H
#define TARVIK_AREAS_AREA_TABLE_H

#include <QtCore/QtGlobal>

namespace areas
{

enum class Kind { None, Bits, Words };

constexpr int kMaxByteField = 0xFF;    // one byte of address or count in a link frame
constexpr int kMaxRelayCount = 0xFFFF; // two bytes of count in a relay frame

// Size given to area types outside 0..9, which some paths queue like a word
// area.
constexpr int kOtherAreaUnits = 10000;

struct Area {
    Kind kind;
    int elements; // image size: bytes of a bit area, words of a word area
    int byteBase; // first controller byte of the area in a link frame

    constexpr int units() const { return kind == Kind::Bits ? elements * 8 : elements; }

    // The highest address (bit of a bit area, word of a word area) whose
    // byte address a link frame can name. A bit lies in byte base + bit / 8,
    // a word starts at byte base + 2 x word.
    constexpr int linkReach() const
    {
        return kind == Kind::Bits ? (kMaxByteField - byteBase) * 8 + 7
                                  : (kMaxByteField - byteBase) / 2;
    }
};

// Image sizes; the instance's arrays are declared with these.
constexpr int kBitAreaBytes = 512;       // areas 0..4: bits 0..4095
constexpr int kSmallBitAreaBytes = 32;   // areas 5, 6: bits 0..255
constexpr int kWordArea7Words = 10000;   // area 7: words 0..9999
constexpr int kSmallWordAreaWords = 256; // areas 8, 9: words 0..255

constexpr int kAreaTypes = 10;

// Area types 0..6 are bit areas, 7..9 word areas.
constexpr Area kTable[kAreaTypes] = {
    {Kind::Bits, kBitAreaBytes, 0xA0},        // 0
    {Kind::Bits, kBitAreaBytes, 0x80},        // 1
    {Kind::Bits, kBitAreaBytes, 0xA4},        // 2
    {Kind::Bits, kBitAreaBytes, 0xB4},        // 3
    {Kind::Bits, kBitAreaBytes, 0xC4},        // 4
    {Kind::Bits, kSmallBitAreaBytes, 0xE4},   // 5
    {Kind::Bits, kSmallBitAreaBytes, 0xEA},   // 6
    {Kind::Words, kWordArea7Words, 0x80},     // 7
    {Kind::Words, kSmallWordAreaWords, 0x00}, // 8
    {Kind::Words, kSmallWordAreaWords, 0x60}, // 9
};

// The bit areas come first: 0..kBitAreaTypes - 1, then the word areas.
constexpr int kBitAreaTypes = 7;

constexpr bool isArea(int areaType)
{
    return areaType >= 0 && areaType < kAreaTypes;
}

constexpr Kind kind(int areaType)
{
    return isArea(areaType) ? kTable[areaType].kind : Kind::None;
}

// Range tests rather than table look-ups: the frame builders and the
// reply store ask them on every exchange. bitAreasFirst() below holds them
// to the table.
constexpr bool isBitArea(int areaType)
{
    return areaType >= 0 && areaType < kBitAreaTypes;
}

constexpr bool isWordArea(int areaType)
{
    return areaType >= kBitAreaTypes && areaType < kAreaTypes;
}

// Image size of the area in elements (bytes or words); 0 outside 0..9.
constexpr int imageElements(int areaType)
{
    return isArea(areaType) ? kTable[areaType].elements : 0;
}

// Addresses of the area (bits or words); kOtherAreaUnits outside 0..9.
constexpr int areaUnits(int areaType)
{
    return isArea(areaType) ? kTable[areaType].units() : kOtherAreaUnits;
}

// First controller byte of the area; 0 outside 0..9, as the frame builders
// compute it for an area they do not know.
constexpr int byteBase(int areaType)
{
    return isArea(areaType) ? kTable[areaType].byteBase : 0;
}

// The highest address a link frame names in the area, never beyond the
// image; -1 outside 0..9.
constexpr int linkLast(int areaType)
{
    if (!isArea(areaType))
        return -1;
    const Area &a = kTable[areaType];
    return a.linkReach() < a.units() - 1 ? a.linkReach() : a.units() - 1;
}

// The highest address a relay frame names in the area: every address of the
// image; -1 outside 0..9.
constexpr int relayLast(int areaType)
{
    return isArea(areaType) ? kTable[areaType].units() - 1 : -1;
}

// Floor of a / 8, also for negative a (where / truncates toward zero): the
// image byte of bit a, and of bits before bit 0.
constexpr qint64 floorDiv8(qint64 a)
{
    return a >= 0 ? a / 8 : -((-a + 7) / 8);
}

// Controller byte of a bit address: the bit area's base plus address / 8,
// truncating toward zero.
constexpr qint64 bitByteAddress(int areaType, qint64 address)
{
    return (isBitArea(areaType) ? kTable[areaType].byteBase : 0) + address / 8;
}

// Controller byte of a word address: the word area's base plus 2 x address.
constexpr qint64 wordByteAddress(int areaType, qint64 address)
{
    return (isWordArea(areaType) ? kTable[areaType].byteBase : 0) + 2 * address;
}

// The count with anything beyond the area's size cut off; negative counts
// stay as they are (they give no request).
constexpr int clipCount(int areaType, int count)
{
    return count > areaUnits(areaType) ? areaUnits(areaType) : count;
}

// How many of `count` addresses from `address` lie inside an area of
// `units` addresses: count cut at the area's end, 0 or less when none does.
// In 64 bits, so a count near the top of the int range does not wrap.
constexpr qint64 unitsInside(qint64 units, qint64 address, qint64 count)
{
    return count < units - address ? count : units - address;
}

constexpr bool bitAreasFirst()
{
    for (int t = 0; t < kAreaTypes; ++t)
        if ((kTable[t].kind == Kind::Bits) != isBitArea(t) ||
            (kTable[t].kind == Kind::Words) != isWordArea(t))
            return false;
    return true;
}
static_assert(bitAreasFirst(), "bit areas are 0..kBitAreaTypes - 1, word areas the rest");

} // namespace areas

#endif
