// Judging a reply to the frame at the head of sendQueue.
//
// A probe is answered by one ACK. Every other reply (to a read, a write or a
// relay frame) is ACK, one free character, its body, EOT and the low byte of
// the byte sum over the body and the EOT as two upper-case hex characters:
//
//   ACK x body... EOT sum(2 hex)
//
// The head record's rwFlag says whether the body is data (read) or an
// acknowledgement (write).
//
// A relay reply names no request, so a late reply to an earlier frame could
// pass for the reply to the head frame. Where its form shows that it cannot
// answer the head, it is refused: a relay read is answered by exactly its
// replyLen bytes whose payload characters are all hexadecimal digits (any
// case, as the store decodes them), a relay write by the six-byte
// acknowledgement.
#include "core/tarvik.h"
#include "link/hex_frame.h"
#include "tarvik_internal.h"

namespace
{

constexpr int kInvalid = 0;
constexpr int kData = 1;
constexpr int kAcknowledged = 2;

constexpr int kShortestReply = 5; // ACK, one character, EOT, two sum characters

int probeVerdict(const char *reply, int length)
{
    return length == 1 && reply[0] == hex_frame::kAck ? kAcknowledged : kInvalid;
}

bool isHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// A relay frame starts with the low byte of its own length, at least 22; a
// link request starts with STX and is 11 + 2n bytes long, so its length's low
// byte is odd and never equals STX (2).
bool isRelayFrame(const Protocol &p)
{
    const int n = p.frame.size();
    return n >= 22 && static_cast<unsigned char>(p.frame.at(0)) == (n & 0xFF);
}

// Whether a well-formed reply can belong to the relay frame p.
bool fitsRelayFrame(const Protocol &p, const char *reply, int length)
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

int requestVerdict(const char *reply, int length)
{
    using namespace hex_frame;
    if (length < kShortestReply || reply[0] != kAck || reply[length - 3] != kEot)
        return kInvalid;
    if (!isHexByte(reply + length - 2, byteSum(reply + 2, length - 4)))
        return kInvalid;

    const QList<Protocol> &queue = PLC_driver.sendQueue;
    if (queue.isEmpty())
        return kInvalid;
    const Protocol &head = queue.constFirst();
    if (isRelayFrame(head) && !fitsRelayFrame(head, reply, length))
        return kInvalid;
    switch (head.var.rwFlag) {
    case 0:
        return kData;
    case 1:
        return kAcknowledged;
    default:
        return kInvalid;
    }
}

} // namespace

int CheckGetData(QByteArray *reply, int length)
{
    const COM_INFO *const info = PLC_driver.comInfo;
    if (!info || !reply || length < 0 || length > reply->size())
        return kInvalid;
    const char *const bytes = reply->constData();

    // A relay exchange is its one frame, answered like a link request.
    if (info->frameTotal == 1 && info->frameIndex == 0)
        return requestVerdict(bytes, length);

    switch (info->frameIndex) {
    case 0:
        return probeVerdict(bytes, length);
    case 1:
        return requestVerdict(bytes, length);
    default:
        return kInvalid;
    }
}
