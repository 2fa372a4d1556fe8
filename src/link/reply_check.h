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
// Pure: the verdict depends on the reply bytes and the awaited frame's
// record alone. Which frame of its exchange a reply answers, and so which
// verdict applies, is for the caller to say.
#ifndef TARVIK_LINK_REPLY_CHECK_H
#define TARVIK_LINK_REPLY_CHECK_H

#include "link/hex_frame.h"
#include "tarvik_records.h"

#include <QtCore/QList>

namespace reply_check
{

// The verdicts, as CheckGetData returns them.
constexpr int kInvalid = 0;
constexpr int kData = 1;
constexpr int kAcknowledged = 2;

inline int probeVerdict(const char *reply, int length)
{
    return length == 1 && reply[0] == hex_frame::kAck ? kAcknowledged : kInvalid;
}

// The verdict on a reply to the request frame awaited; none when awaited is
// null.
int requestVerdict(const char *reply, int length, const Protocol *awaited);

// The same, the awaited frame the head of frames, none when frames is empty.
inline int requestVerdict(const char *reply, int length, const QList<Protocol> &frames)
{
    return requestVerdict(reply, length, frames.isEmpty() ? nullptr : &frames.constFirst());
}

} // namespace reply_check

#endif
