// The write queue: screen writes waiting to be sent, first in first out.
//
// A new write whose range (station, area, address, count) equals a write
// still waiting behind the head replaces that write in place, so only the
// latest value of a range goes out. The head is never touched: its exchange
// may already be under way.
#include "core/driver_lock.h"
#include "core/tarvik.h"
#include "lists/queue_limits.h"
#include "tarvik.h"

namespace
{

bool sameRange(const RW_VAR &a, const RW_VAR &b)
{
    return a.station == b.station && a.areaType == b.areaType && a.address == b.address &&
           a.count == b.count;
}

} // namespace

extern "C" int AddListWriteVar(RW_VAR *var, int mode)
{
    if (!var || insideHostCallback())
        return 0;

    DriverLock lock(PLC_driver.listMutex);
    QList<RW_VAR> &queue = PLC_driver.writeList;

    if (mode == 1 || queue.size() < 2) {
        queue.append(*var);
        return queue.size();
    }

    for (int i = 1; i < queue.size(); ++i) {
        if (sameRange(queue.at(i), *var)) {
            queue[i] = *var;
            return queue.size();
        }
    }

    if (queue.size() < lists::kQueueLimit)
        queue.append(*var);
    return queue.size();
}
