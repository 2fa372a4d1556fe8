// Where each memory area lives in the controller's byte address space, and
// what one frame can carry. Every size rule of the link frames is here.
#ifndef TARVIK_LINK_FRAME_LIMITS_H
#define TARVIK_LINK_FRAME_LIMITS_H

#include "link/link_reach.h"
#include "tarvik_records.h"

// First controller byte of bit areas 0..6 and of word areas 7..9.
extern const int bitAreaBase[7];
extern const int wordAreaBase[3];

namespace frame_limits
{

constexpr int kMaxByteField = link_reach::kMaxByteField;
constexpr int kMaxRelayCount = link_reach::kMaxRelayCount;

// A relay frame is its 21 head bytes, n value bytes and the sum; its first
// byte states the whole length, 22 + n, in one byte. So a relay write
// carries at most 233 value bytes (116 words).
constexpr int kRelayFrameOverhead = 22;
constexpr int kMaxRelayWriteBytes = kMaxByteField - kRelayFrameOverhead;

inline bool isBitArea(int areaType)
{
    return areaType >= 0 && areaType <= 6;
}
inline bool isWordArea(int areaType)
{
    return areaType >= 7 && areaType <= 9;
}

// Byte address as the bit builders compute it: the bit area's base (0 for an
// area outside 0..6) plus address / 8, truncating toward zero.
qint64 bitByteAddress(const RW_VAR &request);

// Byte address as the word builders compute it: the word area's base (0 for
// an area outside 7..9) plus 2 x address.
qint64 wordByteAddress(const RW_VAR &request);

// True when a link write frame can carry the request: area 0..9, address and
// count not negative, byte address within one byte; a bit write carries one
// bit and no count, a word write 2 x count bytes, also within one byte.
bool linkWriteFits(const RW_VAR &request);

// The rules for one frame kind, whatever the request's area (the builders
// may be called directly with any area). A read carries its byte count too.
bool bitReadFits(const RW_VAR &request);
bool wordReadFits(const RW_VAR &request);
bool bitWriteFits(const RW_VAR &request);
bool wordWriteFits(const RW_VAR &request);

// True when a relay read frame's two-byte count field holds the count.
bool relayReadFits(const RW_VAR &request);

// True when a relay write frame's length byte can state its length: at most
// kMaxRelayWriteBytes value bytes.
bool relayWriteFits(const RW_VAR &request);

// Words of one piece of a screen write to a word area: the block size, but
// no more than one relay frame carries, in either mode: the host may switch
// the mode while the piece waits in the queue, and a piece that its frame
// could not carry would then be set aside unsent. (A link piece longer than
// its frame holds is refused by linkWriteFits.) blockSize is at least 1.
int writePieceWords(int blockSize);

} // namespace frame_limits

#endif
