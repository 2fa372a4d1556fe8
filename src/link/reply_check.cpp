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
    switch (queue.constFirst().var.rwFlag) {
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
