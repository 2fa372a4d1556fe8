// The one-shot read queue: reads the host asks for outside the read cycle.
//
// A request is cut into blocks of at most the block size; a block is queued
// unless the queue already holds one for the same requester (ownerKind,
// ownerId) and the same range (station, area, address, count). The head is
// part of that test even while its exchange is under way.
//
// A read is queued whole or not at all: when the queue limit leaves no room
// for every block not yet waiting, none is queued, and a local owner is told
// through the callback (status 2) at the next ComCommunication. A read of
// which only some blocks went out would otherwise be reported done.
#include "core/instance/driver_lock.h"
#include "core/instance/entry_work.h"
#include "core/instance/settings.h"
#include "core/instance/tarvik.h"
#include "core/once_owners.h"
#include "lists/address_digits.h"
#include "lists/blocks.h"
#include "lists/queue_limits.h"
#include "lists/waiting_blocks.h"
#include "tarvik.h"

#include <QtCore/QVarLengthArray>

#include <algorithm>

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

    var->aux1 = 0;
    var->aux2 = 0;
    if (!info.multi())
        var->station = info.stationNo;

    // Area types outside 0..9 keep the address already in the record.
    const int areaType = var->areaType;
    const bool known = areas::isArea(areaType);
    const qint64 blockSize = info.blockSize;
    const lists::BlockRange range =
        lists::blockRange(areaType, known ? parsed : var->address, var->count, blockSize);

    // The read's blocks, at ascending addresses.
    QVarLengthArray<lists::OnceBlock, 64> blocks;
    lists::forEachBlock(range.start, range.length, blockSize, range.step,
                        [&blocks](int address, int count) {
                            blocks.append({address, count});
                        });
    if (!blocks.isEmpty()) {
        // The record ends up describing the read's last block.
        var->address = blocks.last().address;
        var->count = blocks.last().count;
    }

    DriverLock lock(driver.listMutex);
    QVarLengthArray<bool, 64> waiting(blocks.size());
    lists::markWaiting(queue, *var, blocks.constData(), blocks.size(), waiting.data());
    const int fresh = int(std::count(waiting.cbegin(), waiting.cend(), false));
    if (fresh > qMax(0, lists::kQueueLimit - queue.size())) {
        if (var->nodeId == info.localNode)
            ownerRefused(driver, var->ownerKind, var->ownerId);
        return queue.size();
    }
    RW_VAR block = *var;
    for (int j = 0; j < blocks.size(); ++j) {
        if (waiting.at(j))
            continue;
        block.address = blocks.at(j).address;
        block.count = blocks.at(j).count;
        queue.append(block);
    }
    return queue.size();
}

} // namespace entry

extern "C" int AddListOnceReadVar(RW_VAR *var, int mode)
{
    return entry::addOnceRead(PLC_driver, var, mode);
}
