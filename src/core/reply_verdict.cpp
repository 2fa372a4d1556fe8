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
    const QList<Protocol> &queue = PLC_driver.sendQueue;
    const Protocol *const awaited = queue.isEmpty() ? nullptr : &queue.constFirst();
    return reply_check::verdict(reply->constData(), length, info->frameTotal, info->frameIndex,
                                awaited);
}
