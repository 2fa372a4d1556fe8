// The exported reply check: the link judges the reply (link/reply_check.h)
// against the frame at the head of sendQueue, the one the exchange awaits.
#include "core/tarvik.h"
#include "link/reply_check.h"
#include "tarvik_internal.h"

int CheckGetData(QByteArray *reply, int length)
{
    const COM_INFO *const info = PLC_driver.comInfo;
    if (!info || !reply || length < 0 || length > reply->size())
        return reply_check::kInvalid;
    const char *const bytes = reply->constData();

    // A relay exchange is its one frame, answered like a link request.
    if (info->frameTotal == 1 && info->frameIndex == 0)
        return reply_check::requestVerdict(bytes, length, PLC_driver.sendQueue);

    switch (info->frameIndex) {
    case 0:
        return reply_check::probeVerdict(bytes, length);
    case 1:
        return reply_check::requestVerdict(bytes, length, PLC_driver.sendQueue);
    default:
        return reply_check::kInvalid;
    }
}
