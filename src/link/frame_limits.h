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
// area outside 0..6) plus address / 8, truncating toward zero. Inline, as
// the rules below that use it: every read and write frame asks them, and on
// 32-bit ARM a call and its 64-bit result cost more than the rule.
inline qint64 bitByteAddress(const RW_VAR &request)
{
    return areas::bitByteAddress(request.areaType, request.address);
}

// Byte address as the word builders compute it: the word area's base (0 for
// an area outside 7..9) plus 2 x address.
inline qint64 wordByteAddress(const RW_VAR &request)
{
    return areas::wordByteAddress(request.areaType, request.address);
}

// Whether a value fits a frame's one-byte field.
inline bool fitsByte(qint64 v)
{
    return v >= 0 && v <= kMaxByteField;
}

inline bool rangeNotNegative(const RW_VAR &r)
{
    return r.address >= 0 && r.count >= 0;
}

// True when a link write frame can carry the request: area 0..9, address not
// negative, byte address within one byte; a bit write carries one bit and no
// count (its count plays no part in the frame), a word write 2 x count bytes,
// count not negative and also within one byte.
bool linkWriteFits(const RW_VAR &request);

// The rules for one frame kind, whatever the request's area (the builders
// may be called directly with any area). A read carries its byte count too.
inline bool bitReadFits(const RW_VAR &r)
{
    return rangeNotNegative(r) && fitsByte(bitByteAddress(r)) && fitsByte(r.count);
}

inline bool wordReadFits(const RW_VAR &r)
{
    return rangeNotNegative(r) && fitsByte(wordByteAddress(r)) && fitsByte(2 * qint64(r.count));
}

inline bool bitWriteFits(const RW_VAR &r)
{
    // The frame carries the one bit at address; the count is not sent.
    return r.address >= 0 && fitsByte(bitByteAddress(r));
}

inline bool wordWriteFits(const RW_VAR &r)
{
    return wordReadFits(r);
}

// True when a relay read frame's two-byte count field holds the count.
bool relayReadFits(const RW_VAR &request);

// True when a relay write frame's length byte can state its length: at most
// kMaxRelayWriteBytes value bytes. Nothing else is asked of the request: a
// relay frame carries the request's fields as they are, each cut to its
// field's low bits, for the relay peer to carry out. A bit write of count -1
// goes out with the count field FF FF and its value bytes unchanged, as the
// host queued it; its peer, not this end, knows what such a count means.
bool relayWriteFits(const RW_VAR &request);

// A link word write states its byte count in one byte: at most 127 words.
constexpr int kMaxLinkWriteWords = kMaxByteField / 2;
// A relay write states its whole length in one byte: at most 116 words.
constexpr int kMaxRelayWriteWords = kMaxRelayWriteBytes / 2;

// Words of one piece of a screen write to a word area: the block size, but
// no more than one frame of the mode carries (127 words in a link frame,
// 116 in a relay frame). blockSize is at least 1. A link piece whose byte
// address the link cannot carry is refused by linkWriteFits; a link piece
// longer than a relay frame carries, still waiting when the host switches to
// relay mode, is cut again when its frame is built (relayWriteNeedsPieces).
// Inline, so that the reference host cuts its mirror's pieces by this rule.
constexpr int writePieceWords(int blockSize, bool relay)
{
    const int most = relay ? kMaxRelayWriteWords : kMaxLinkWriteWords;
    return blockSize < most ? blockSize : most;
}

// True when a relay write frame cannot carry a word write whole, but relay
// frames can carry it in pieces of kMaxRelayWriteWords words: a write to a
// word area whose values are exactly its count of words, more than one relay
// frame holds. Any other write that relayWriteFits refuses yields no frame.
bool relayWriteNeedsPieces(const RW_VAR &request);

} // namespace frame_limits

#endif
