#include "link/frame_limits.h"

#include <limits>

const int bitAreaBase[7] = {areas::byteBase(0), areas::byteBase(1), areas::byteBase(2),
                            areas::byteBase(3), areas::byteBase(4), areas::byteBase(5),
                            areas::byteBase(6)};
const int wordAreaBase[3] = {areas::byteBase(7), areas::byteBase(8), areas::byteBase(9)};

namespace frame_limits
{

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
