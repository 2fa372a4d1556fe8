// Relay frames: the request's fields as binary numbers, big-endian, each cut
// to the low bits its place holds.
//
//   0 length   1 ownerKind   2 rwFlag   3 nodeId   4 station
//   5 areaType (2)   7 address (4)   11 count (2)   13 aux1 (4)   17 aux2 (4)
//   21 the write's value bytes (n)   21 + n sum
//
// The length byte is the whole frame's length (a write frame is built only
// when its length fits that byte), the sum the low byte of the byte sum of
// everything before it.
//
// Pure: these functions read nothing but their arguments. Inline, so that
// the exchange path pays no call for the split.
#ifndef TARVIK_LINK_RELAY_FRAMES_H
#define TARVIK_LINK_RELAY_FRAMES_H

#include "link/frame_limits.h"
#include "link/hex_frame.h"
#include "tarvik_records.h"

#include <cstring>

namespace relay_frames
{

// Length byte and request fields; with the sum, the frame's overhead.
constexpr int kHeadLen = 21;
constexpr int kFrameOverhead = frame_limits::kRelayFrameOverhead;
constexpr int kReadLen = kFrameOverhead;
constexpr int kReplyOverhead = 11; // ACK, one character, 6 relay characters, EOT, 2 sum characters
constexpr int kAckLen = 6;

inline void putBigEndian(char *out, quint32 value, int bytes)
{
    for (int i = bytes - 1; i >= 0; --i) {
        out[i] = char(value & 0xFFu);
        value >>= 8;
    }
}

// Bytes 0 to 20 of the frame of a request, for a frame of total bytes.
inline void putHead(char *f, const RW_VAR &r, int total)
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

inline void putSum(char *f, int summed)
{
    f[summed] = char(hex_frame::byteSum(f, summed) & 0xFFu);
}

// Writes the kReadLen bytes of the relay read of request at f. The caller
// has checked frame_limits::relayReadFits.
inline void putRead(char *f, const RW_VAR &request)
{
    putHead(f, request, kReadLen);
    putSum(f, kHeadLen);
}

// Payload characters of the reply to a relay read: bytes of a bit area
// travel as two characters, words of any other area as four.
inline int readDataLen(const RW_VAR &request)
{
    const int unit = frame_limits::isBitArea(request.areaType) ? 2 : 4;
    return unit * request.count; // count is at most 0xFFFF
}

// Length of the relay write frame of request.
inline int writeLen(const RW_VAR &request)
{
    return kFrameOverhead + request.data.size();
}

// Writes the writeLen(request) bytes of the relay write of request at f.
// The caller has checked frame_limits::relayWriteFits.
inline void putWrite(char *f, const RW_VAR &request)
{
    const int n = request.data.size();
    putHead(f, request, kFrameOverhead + n);
    if (n > 0)
        std::memcpy(f + kHeadLen, request.data.constData(), size_t(n));
    putSum(f, kHeadLen + n);
}

} // namespace relay_frames

#endif
