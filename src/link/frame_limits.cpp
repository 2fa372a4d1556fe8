/*
 * Works out the controller byte address of a request and tells whether a frame's fields can hold
 * it. The link checks refuse negative ranges first, then hold the byte address, and the count
 * where it applies, to one byte. The relay checks look only at the count or the data size.
 */
#include "link/frame_limits.h"

#include "link/link_reach.h"

const int bitAreaBase[7] = {link_reach::kBitAreaBase[0], link_reach::kBitAreaBase[1],
                            link_reach::kBitAreaBase[2], link_reach::kBitAreaBase[3],
                            link_reach::kBitAreaBase[4], link_reach::kBitAreaBase[5],
                            link_reach::kBitAreaBase[6]};
const int wordAreaBase[3] = {link_reach::kWordAreaBase[0], link_reach::kWordAreaBase[1],
                             link_reach::kWordAreaBase[2]};

namespace frame_limits
{

qint64 bitByteAddress(const RW_VAR &r)
{
    const int base = isBitArea(r.areaType) ? bitAreaBase[r.areaType] : 0;
    return base + qint64(r.address) / 8;
}

qint64 wordByteAddress(const RW_VAR &r)
{
    const int base = isWordArea(r.areaType) ? wordAreaBase[r.areaType - 7] : 0;
    // Widened before doubling, so a large address cannot overflow into range. In area 7 (base 128)
    // word 63 gives 254 and fits, word 64 gives 256 and does not.
    return base + 2 * qint64(r.address);
}

static bool fitsByte(qint64 v)
{
    return v >= 0 && v <= kMaxByteField;
}

// The byte address alone would not show this: in bit area 0, address -8 gives 160 - 1 = 159, which
// fits a byte.
static bool rangeNotNegative(const RW_VAR &r)
{
    return r.address >= 0 && r.count >= 0;
}

bool bitReadFits(const RW_VAR &r)
{
    return rangeNotNegative(r) && fitsByte(bitByteAddress(r)) && fitsByte(r.count);
}

bool wordReadFits(const RW_VAR &r)
{
    return rangeNotNegative(r) && fitsByte(wordByteAddress(r)) && fitsByte(2 * qint64(r.count));
}

bool bitWriteFits(const RW_VAR &r)
{
    return rangeNotNegative(r) && fitsByte(bitByteAddress(r));
}

bool wordWriteFits(const RW_VAR &r)
{
    return wordReadFits(r);
}

bool linkWriteFits(const RW_VAR &r)
{
    if (isBitArea(r.areaType))
        return bitWriteFits(r);
    return isWordArea(r.areaType) && wordWriteFits(r);
}

bool relayReadFits(const RW_VAR &r)
{
    return r.count >= 0 && r.count <= kMaxRelayCount;
}

bool relayWriteFits(const RW_VAR &r)
{
    return r.data.size() <= kMaxRelayWriteBytes;
}

int writePieceWords(int blockSize)
{
    // 233 / 2 rounds down to 116 whole words: a block size of 200 gives 116, one of 64 stays 64.
    return qMin(blockSize, kMaxRelayWriteBytes / 2);
}

} // namespace frame_limits
