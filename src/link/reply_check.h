// Judging a reply to the frame an exchange is waiting on.
//
// A probe is answered by one ACK. Every other reply (to a read, a write or a
// relay frame) is ACK, one free character, its body, EOT and the low byte of
// the byte sum over the body and the EOT as two upper-case hex characters:
//
//   ACK x body... EOT sum(2 hex)
//
// The awaited frame's record (its rwFlag) says whether the body is data
// (read) or an acknowledgement (write).
//
// A relay reply names no request, so a late reply to an earlier frame could
// pass for the reply to the awaited frame. Where its form shows that it
// cannot answer that frame, it is refused: a relay read is answered by
// exactly its replyLen bytes whose payload characters are all hexadecimal
// digits (any case, as the store decodes them), a relay write by the
// six-byte acknowledgement.
//
// Pure: the verdict depends on the reply bytes, the exchange's frame count
// and position and the awaited frame's record alone. Inline, so that the
// exchange path pays no call for the split.
#ifndef TARVIK_LINK_REPLY_CHECK_H
#define TARVIK_LINK_REPLY_CHECK_H

#include "link/hex_frame.h"
#include "tarvik_records.h"

namespace reply_check
{

// The verdicts, as CheckGetData returns them.
constexpr int kInvalid = 0;
constexpr int kData = 1;
constexpr int kAcknowledged = 2;

constexpr int kShortestReply = 5; // ACK, one character, EOT, two sum characters

inline int probeVerdict(const char *reply, int length)
{
    return length == 1 && reply[0] == hex_frame::kAck ? kAcknowledged : kInvalid;
}

inline bool isHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// A relay frame starts with the low byte of its own length, at least 22; a
// link request starts with STX and is 11 + 2n bytes long, so its length's low
// byte is odd and never equals STX (2).
inline bool isRelayFrame(const Protocol &p)
{
    const int n = p.frame.size();
    return n >= 22 && static_cast<unsigned char>(p.frame.at(0)) == (n & 0xFF);
}

// Whether a well-formed reply can belong to the relay frame p.
inline bool fitsRelayFrame(const Protocol &p, const char *reply, int length)
{
    constexpr int kRelayAckLen = 6;
    if (p.var.rwFlag != 0)
        return length == kRelayAckLen;
    if (length != p.replyLen || p.dataPos < 0 || p.dataLen < 0 ||
        qint64(p.dataPos) + p.dataLen > length)
        return false;
    for (int i = p.dataPos; i < p.dataPos + p.dataLen; ++i) {
        if (!isHexDigit(reply[i]))
            return false;
    }
    return true;
}

// The verdict on a reply to a request frame; awaited is the frame's record,
// null when no frame is awaited.
inline int requestVerdict(const char *reply, int length, const Protocol *awaited)
{
    using namespace hex_frame;
    if (length < kShortestReply || reply[0] != kAck || reply[length - 3] != kEot)
        return kInvalid;
    if (!isHexByte(reply + length - 2, byteSum(reply + 2, length - 4)))
        return kInvalid;

    if (!awaited)
        return kInvalid;
    if (isRelayFrame(*awaited) && !fitsRelayFrame(*awaited, reply, length))
        return kInvalid;
    switch (awaited->var.rwFlag) {
    case 0:
        return kData;
    case 1:
        return kAcknowledged;
    default:
        return kInvalid;
    }
}

// The verdict on length bytes of reply, the answer to frame frameIndex of an
// exchange of frameTotal frames whose awaited frame's record is awaited
// (null when none is queued).
inline int verdict(const char *reply, int length, int frameTotal, int frameIndex,
                   const Protocol *awaited)
{
    // A relay exchange is its one frame, answered like a link request.
    if (frameTotal == 1 && frameIndex == 0)
        return requestVerdict(reply, length, awaited);

    switch (frameIndex) {
    case 0:
        return probeVerdict(reply, length);
    case 1:
        return requestVerdict(reply, length, awaited);
    default:
        return kInvalid;
    }
}

} // namespace reply_check

#endif
