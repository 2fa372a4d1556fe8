/*
 * Serialises a request record into a caller-supplied buffer: the fixed head first, then a write's
 * value bytes, and the checksum last because it is computed from the bytes already stored.
 */
#include "link/relay_frames.h"

#include "link/hex_frame.h"

#include <cstring>

namespace relay_frames
{

namespace
{

void putBigEndian(char *out, quint32 value, int bytes)
{
    // Filling from the last byte backwards puts the low byte last: 0x1234 in two bytes becomes
    // 0x12, 0x34, and higher bits are dropped.
    for (int i = bytes - 1; i >= 0; --i) {
        out[i] = char(value & 0xFFu);
        value >>= 8;
    }
}

// Bytes 0 to 20 of the frame of a request, for a frame of total bytes.
void putHead(char *f, const RW_VAR &r, int total)
{
    f[0] = char(total & 0xFF);
    f[1] = char(r.ownerKind & 0xFF);
    f[2] = char(r.rwFlag & 0xFF);
    f[3] = char(r.nodeId & 0xFF);
    f[4] = char(r.station & 0xFF);
    putBigEndian(f + 5, quint32(r.areaType), 2);
    putBigEndian(f + 7, quint32(r.address), 4);
    putBigEndian(f + 11, quint32(r.count), 2);
    putBigEndian(f + 13, quint32(r.aux1), 4);
    putBigEndian(f + 17, quint32(r.aux2), 4);
}

void putSum(char *f, int summed)
{
    f[summed] = char(hex_frame::byteSum(f, summed) & 0xFFu);
}

} // namespace

void putRead(char *f, const RW_VAR &request)
{
    putHead(f, request, kReadLen);
    putSum(f, kHeadLen);
}

void putWrite(char *f, const RW_VAR &request)
{
    const int n = request.data.size();
    putHead(f, request, kFrameOverhead + n);
    if (n > 0)
        std::memcpy(f + kHeadLen, request.data.constData(), size_t(n));
    // With 4 value bytes the sum covers bytes 0 to 24 and lands at index 25.
    putSum(f, kHeadLen + n);
}

} // namespace relay_frames
