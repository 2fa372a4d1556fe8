#include "link/frame_limits.h"

#include <limits>

const int bitAreaBase[7] = {areas::byteBase(0), areas::byteBase(1), areas::byteBase(2),
                            areas::byteBase(3), areas::byteBase(4), areas::byteBase(5),
                            areas::byteBase(6)};
const int wordAreaBase[3] = {areas::byteBase(7), areas::byteBase(8), areas::byteBase(9)};

namespace frame_limits
{

qint64 bitByteAddress(const RW_VAR &r)
{
    return areas::bitByteAddress(r.areaType, r.address);
}

qint64 wordByteAddress(const RW_VAR &r)
{
    return areas::wordByteAddress(r.areaType, r.address);
}

static bool fitsByte(qint64 v)
{
    return v >= 0 && v <= kMaxByteField;
}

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
    // The frame carries the one bit at address; the count is not sent.
    return r.address >= 0 && fitsByte(bitByteAddress(r));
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

bool relayWriteNeedsPieces(const RW_VAR &r)
{
    return isWordArea(r.areaType) && r.count > kMaxRelayWriteWords &&
           r.data.size() == 2 * qint64(r.count) && r.address >= 0 &&
           qint64(r.address) + r.count <= std::numeric_limits<int>::max();
}

} // namespace frame_limits
