// AddListOnceReadVar: a one-shot read cut into blocks (lists/once_queue.h)
// and queued whole or not at all under listMutex. A local owner of a read
// the queue could not take whole is told through the callback (status 2) at
// the next ComCommunication (core/lists/once_owners.h).
#include "lists/once_queue.h"
#include "core/instance/driver_lock.h"
#include "core/instance/entry_work.h"
#include "core/instance/host_callback.h"
#include "core/instance/settings.h"
#include "core/instance/tarvik.h"
#include "core/lists/once_owners.h"
#include "lists/address_digits.h"
#include "tarvik.h"

namespace entry
{

int addOnceRead(Tarvik &driver, RW_VAR *var, int mode)
{
    if (!var || insideHostCallback())
        return 0;
    QList<RW_VAR> &queue = driver.onceList;

    if (mode == 1) {
        DriverLock lock(driver.listMutex);
        queue.append(*var);
        return queue.size();
    }

    if (!driver.comInfo)
        return 0;
    // One reading of the settings for the whole call.
    const Settings info = readSettings(*driver.comInfo);
    const int parsed = lists::convertedAddress(var->areaType, var->addrText);
    if (parsed < 0)
        return 0;
    if (!info.multi())
        var->station = info.stationNo;
    once_queue::Blocks blocks;
    once_queue::cut(*var, parsed, info.blockSize, blocks);

    DriverLock lock(driver.listMutex);
    if (!once_queue::addAll(queue, *var, blocks) && var->nodeId == info.localNode)
        ownerRefused(driver, var->ownerKind, var->ownerId);
    return queue.size();
}

} // namespace entry

extern "C" int AddListOnceReadVar(RW_VAR *var, int mode)
{
    return entry::addOnceRead(PLC_driver, var, mode);
}
