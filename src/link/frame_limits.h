// What one frame can carry. Every size rule of the link frames is here; where
// each memory area lives in the controller's byte address space is in
// areas/area_table.h.
#ifndef TARVIK_LINK_FRAME_LIMITS_H
#define TARVIK_LINK_FRAME_LIMITS_H

#include "areas/area_table.h"
#include "tarvik_records.h"

// First controller byte of bit areas 0..6 and of word areas 7..9: tables
// of external linkage kept as they were, their values from the area table.
extern const int bitAreaBase[7];
extern const int wordAreaBase[3];

namespace frame_limits
{

constexpr int kMaxByteField = areas::kMaxByteField;
constexpr int kMaxRelayCount = areas::kMaxRelayCount;

// A relay frame is its 21 head bytes, n value bytes and the sum; its first
// byte states the whole length, 22 + n, in one byte. So a relay write
// carries at most 233 value bytes (116 words).
constexpr int kRelayFrameOverhead = 22;
constexpr int kMaxRelayWriteBytes = kMaxByteField - kRelayFrameOverhead;

using areas::isBitArea;
using areas::isWordArea;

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
// Inline, so that the reference host cuts its mirror's pieces by this rule.
constexpr int writePieceWords(int blockSize)
{
    return blockSize < kMaxRelayWriteBytes / 2 ? blockSize : kMaxRelayWriteBytes / 2;
}

} // namespace frame_limits

#endif
