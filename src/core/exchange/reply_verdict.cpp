// The verdict on a reply: the link judges it (link/reply_check.h) against
// the frame the exchange awaits, which the caller passes.
#include "core/exchange/reply.h"
#include "link/reply_check.h"

namespace reply
{

int verdict(const COM_INFO *info, const Protocol *head, const QByteArray *reply, int length)
{
    if (!info || !reply || length < 0 || length > reply->size())
        return reply_check::kInvalid;
    const char *const bytes = reply->constData();

    // A relay exchange is its one frame, answered like a link request.
    if (info->frameTotal == 1 && info->frameIndex == 0)
        return reply_check::requestVerdict(bytes, length, head);

    switch (info->frameIndex) {
    case 0:
        return reply_check::probeVerdict(bytes, length);
    case 1:
        return reply_check::requestVerdict(bytes, length, head);
    default:
        return reply_check::kInvalid;
    }
}

} // namespace reply
