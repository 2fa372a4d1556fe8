// The reach of the link's frames in each memory area, as constants the
// frame builders and the tools share.
//
// A link frame names its first controller byte in one byte (0x00..0xFF);
// every area starts at a fixed controller byte, so an area's addresses are
// reachable only as far as that byte field goes from its base. A relay frame
// carries the address in four bytes and the count in two, so it reaches
// every address of the register image. Header only and free of exported
// symbols: the reference host includes it to check its configuration.
#ifndef TARVIK_LINK_LINK_REACH_H
#define TARVIK_LINK_LINK_REACH_H

namespace link_reach
{

constexpr int kMaxByteField = 0xFF;    // one byte of address or count in a link frame
constexpr int kMaxRelayCount = 0xFFFF; // two bytes of count in a relay frame

// First controller byte of bit areas 0..6 and of word areas 7..9.
constexpr int kBitAreaBase[7] = {0xA0, 0x80, 0xA4, 0xB4, 0xC4, 0xE4, 0xEA};
constexpr int kWordAreaBase[3] = {0x80, 0x00, 0x60};

// The highest address (bit of a bit area, word of a word area) whose byte
// address a link frame can name, or -1 for an area type outside 0..9. A bit
// lies in byte base + bit / 8, a word starts at byte base + 2 x word.
constexpr int lastLinkAddress(int areaType)
{
    if (areaType >= 0 && areaType <= 6)
        return (kMaxByteField - kBitAreaBase[areaType]) * 8 + 7;
    if (areaType >= 7 && areaType <= 9)
        return (kMaxByteField - kWordAreaBase[areaType - 7]) / 2;
    return -1;
}

} // namespace link_reach

#endif
