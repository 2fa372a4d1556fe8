// Write requests on the link: the probe, then the write request proper.
//
//   bit:  STX 'o'|'p' 'F' 'B' addr(2 hex) mask(2 hex) EOT sum(2 hex)
//   word: STX 'w' 'F' 'C' addr(2 hex) bytes(2 hex) {low, high}(4 hex) x count EOT sum(2 hex)
//
// 'o' sets the bits of the mask, 'p' clears the bits missing from it. Both
// requests are answered by a 6-byte acknowledgement.
//
// Pure: the caller gives the bytes to write into and keeps the frame; these
// functions read nothing but their arguments. Inline, so that the exchange
// path pays no call for the split.
#ifndef TARVIK_LINK_WRITE_FRAMES_H
#define TARVIK_LINK_WRITE_FRAMES_H

#include "link/frame_limits.h"
#include "link/hex_frame.h"
#include "tarvik_records.h"

namespace write_frames
{

constexpr int kAckLen = 6;
constexpr int kBitWriteLen = 11;
constexpr int kWordWriteOverhead = 11; // STX, command, 'F', 'C', 4 field characters, EOT, sum

// Byte i of the request's values, 0 where the values end.
inline unsigned valueByte(const QByteArray &data, int i)
{
    return i < data.size() ? static_cast<unsigned char>(data.at(i)) : 0u;
}

// Writes the kBitWriteLen bytes of the bit write of request at f. The caller
// has checked frame_limits::bitWriteFits.
inline void putBitWrite(char *f, const RW_VAR &request)
{
    using namespace hex_frame;
    // Exactly 1 sets the bit; anything else, an empty value included, clears it.
    const bool set = !request.data.isEmpty() && request.data.at(0) == 1;
    const unsigned bit = 1u << (request.address % 8);
    const unsigned mask = set ? bit : ~bit & 0xFFu;

    f[0] = kStx;
    const char command = set ? 'o' : 'p';
    const unsigned byteAddress = unsigned(frame_limits::bitByteAddress(request));
    f[1] = command;
    f[2] = 'F';
    f[3] = 'B';
    putHexByte(f + 4, byteAddress);
    putHexByte(f + 6, mask);
    f[8] = kEot;
    // The byte sum of f[1..8], from the fields.
    putHexByte(f + 9,
               unsigned(command + 'F' + 'B' + kEot) + hexByteSum(byteAddress) + hexByteSum(mask));
}

// Length of the word write frame of count words.
constexpr int wordWriteLen(int count)
{
    return 4 * count + kWordWriteOverhead;
}

// Writes the wordWriteLen(request.count) bytes of the word write of request
// at f. The caller has checked frame_limits::wordWriteFits.
inline void putWordWrite(char *f, const RW_VAR &request)
{
    using namespace hex_frame;
    const int count = request.count; // at most 127: 2 x count fits one byte
    const int eot = 4 * count + 8;
    f[0] = kStx;
    f[1] = 'w';
    f[2] = 'F';
    f[3] = 'C';
    putHexByte(f + 4, unsigned(frame_limits::wordByteAddress(request)));
    putHexByte(f + 6, 2u * unsigned(count));
    for (int i = 0; i < 2 * count; ++i)
        putHexByte(f + 8 + 2 * i, valueByte(request.data, i));
    f[eot] = kEot;
    putHexByte(f + eot + 1, byteSum(f + 1, eot));
}

} // namespace write_frames

#endif
