// The write queue on the instance: AddListWriteVar and the changes of
// writeList the exchange and the screens make, each on the queue and its
// index under listMutex (the caller's, or taken here).
#include "core/lists/write_queue.h"

#include "core/access/image_writes.h"
#include "core/instance/driver_lock.h"
#include "core/instance/entry_work.h"
#include "core/instance/host_callback.h"
#include "core/instance/tarvik.h"
#include "image/write_through.h"
#include "link/frame_limits.h"
#include "tarvik.h"

namespace entry
{

int addWrite(Tarvik &d, const RW_VAR *var, int mode)
{
    if (!var || insideHostCallback())
        return 0;

    DriverLock lock(d.listMutex);
    return write_queue::add(d.writeIndex, d.writeList, *var, mode);
}

} // namespace entry

extern "C" int AddListWriteVar(RW_VAR *var, int mode)
{
    return entry::addWrite(PLC_driver, var, mode);
}

namespace write_queue
{

void removeHead(Tarvik &d)
{
    d.writeIndex.removeHead(d.writeList);
}

void replaceAll(Tarvik &d, QList<RW_VAR> &entries)
{
    d.writeIndex.replaceAll(d.writeList, entries);
}

void clear(Tarvik &d)
{
    d.writeIndex.clear(d.writeList);
}

int addWhole(Tarvik &d, Pieces &pieces, bool multiStation)
{
    if (insideHostCallback())
        return 0;
    DriverLock lock(d.listMutex);
    if (!addAll(d.writeIndex, d.writeList, pieces))
        return 0;
    if (entersImage(WriteStep::queued, kForController, commFailedNow(d))) {
        for (const RW_VAR &piece : qAsConst(pieces))
            writeThrough(d, piece, multiStation);
    }
    return d.writeList.size();
}

void cutHeadForRelay(Tarvik &d)
{
    const QList<RW_VAR> &queue = d.writeList;
    if (queue.isEmpty() || !frame_limits::relayWriteNeedsPieces(queue.first()))
        return;
    cutHead(d.writeIndex, d.writeList, frame_limits::kMaxRelayWriteWords);
}

} // namespace write_queue
