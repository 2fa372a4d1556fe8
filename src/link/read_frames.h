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

#include "link/hex_frame.h"
#include "tarvik_records.h"

namespace read_frames
{

constexpr int kRequestLen = 11;
constexpr int kReplyOverhead = 5; // ACK, one character, EOT, two sum characters

// Writes the kRequestLen bytes of the request for byteCount bytes from
// byteAddress at f; kind is 'B' or 'C'.
inline void putRequest(char *f, char kind, unsigned byteAddress, unsigned byteCount)
{
    using namespace hex_frame;
    f[0] = kStx;
    f[1] = 'g';
    f[2] = 'F';
    f[3] = kind;
    putHexByte(f + 4, byteAddress);
    putHexByte(f + 6, byteCount);
    f[8] = kEot;
    // The byte sum of f[1..8], from the fields.
    putHexByte(f + 9, unsigned('g' + 'F' + quint8(kind) + kEot) + hexByteSum(byteAddress) +
                          hexByteSum(byteCount));
}

// The payload of the reply starts after ACK and one character; a bit area's
// bytes travel as two characters each, words as four.
constexpr int kReplyDataPos = 2;
constexpr int kBitCharsPerCount = 2;
constexpr int kWordCharsPerCount = 4;

} // namespace read_frames

#endif
