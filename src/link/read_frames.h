// Read requests on the link: the probe, then an 11-byte request naming the
// first byte and the number of bytes to read.
//
//   STX 'g' 'F' kind addr(2 hex) count(2 hex) EOT sum(2 hex)
//
// kind is 'B' for bytes of a bit area, 'C' for a word area; the sum is the
// low byte of the byte sum from 'g' through the EOT.
//
// Pure: the caller gives the bytes to write into and keeps the frame; these
// functions read nothing but their arguments. Inline, so that the exchange
// path pays no call for the split.
#ifndef TARVIK_LINK_READ_FRAMES_H
#define TARVIK_LINK_READ_FRAMES_H

#include "link/frame_limits.h"
#include "link/hex_frame.h"
#include "tarvik_records.h"

namespace read_frames
{

constexpr int kRequestLen = 11;
constexpr int kReplyOverhead = 5; // ACK, one character, EOT, two sum characters

// Where the payload of a reply stands and how long the whole reply is.
struct ReplyShape {
    int dataPos;
    int dataLen;
    int replyLen;
};

// What a read request names: its kind character, first byte and byte count,
// and the payload characters its reply carries.
struct ReadRequest {
    char kind;
    unsigned byteAddress;
    unsigned byteCount;
    ReplyShape reply;
};

// Writes the kRequestLen bytes of the request at f.
inline void putRequest(char *f, const ReadRequest &r)
{
    using namespace hex_frame;
    f[0] = kStx;
    f[1] = 'g';
    f[2] = 'F';
    f[3] = r.kind;
    putHexByte(f + 4, r.byteAddress);
    putHexByte(f + 6, r.byteCount);
    f[8] = kEot;
    putHexByte(f + 9, byteSum(f + 1, 8));
}

// The read request of a bit area's bytes: request.count bytes, two payload
// characters each. The caller has checked frame_limits::bitReadFits.
inline ReadRequest bitRead(const RW_VAR &request)
{
    const int dataLen = 2 * request.count;
    return {'B',
            unsigned(frame_limits::bitByteAddress(request)),
            unsigned(request.count),
            {2, dataLen, dataLen + kReplyOverhead}};
}

// The read request of request.count words: 2 x count bytes, four payload
// characters a word. The caller has checked frame_limits::wordReadFits.
inline ReadRequest wordRead(const RW_VAR &request)
{
    const int dataLen = 4 * request.count;
    return {'C',
            unsigned(frame_limits::wordByteAddress(request)),
            2 * unsigned(request.count),
            {2, dataLen, dataLen + kReplyOverhead}};
}

} // namespace read_frames

#endif
