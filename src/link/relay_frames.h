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
// Pure: these functions read nothing but their arguments.
#ifndef TARVIK_LINK_RELAY_FRAMES_H
#define TARVIK_LINK_RELAY_FRAMES_H

#include "link/frame_limits.h"
#include "tarvik_records.h"

namespace relay_frames
{

// Length byte and request fields; with the sum, the frame's overhead.
constexpr int kHeadLen = 21;
constexpr int kFrameOverhead = frame_limits::kRelayFrameOverhead;
constexpr int kReadLen = kFrameOverhead;
constexpr int kReplyOverhead = 11; // ACK, one character, 6 relay characters, EOT, 2 sum characters
constexpr int kAckLen = 6;

// Writes the kReadLen bytes of the relay read of request at f. The caller
// has checked frame_limits::relayReadFits.
void putRead(char *f, const RW_VAR &request);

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
void putWrite(char *f, const RW_VAR &request);

} // namespace relay_frames

#endif
