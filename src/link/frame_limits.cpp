#include "link/frame_limits.h"

const int bitAreaBase[7] = {0xA0, 0x80, 0xA4, 0xB4, 0xC4, 0xE4, 0xEA};
const int wordAreaBase[3] = {0x80, 0x00, 0x60};

namespace frame_limits {

qint64 byteAddress(const RW_VAR &r)
{
    if (isBitArea(r.areaType))
        return bitAreaBase[r.areaType] + qint64(r.address) / 8;
    if (isWordArea(r.areaType))
        return wordAreaBase[r.areaType - 7] + 2 * qint64(r.address);
    return -1;
}

static bool fitsByte(qint64 v) { return v >= 0 && v <= kMaxByteField; }

bool linkReadFits(const RW_VAR &r)
{
    if (r.address < 0 || r.count < 0)
        return false;
    const qint64 byteCount = isBitArea(r.areaType) ? qint64(r.count) : 2 * qint64(r.count);
    return fitsByte(byteAddress(r)) && fitsByte(byteCount);
}

bool linkWriteFits(const RW_VAR &r)
{
    if (r.address < 0 || r.count < 0)
        return false;
    if (isBitArea(r.areaType))
        return fitsByte(byteAddress(r));
    return fitsByte(byteAddress(r)) && fitsByte(2 * qint64(r.count));
}

bool relayReadFits(const RW_VAR &r) { return r.count >= 0 && r.count <= kMaxRelayCount; }

} // namespace frame_limits
