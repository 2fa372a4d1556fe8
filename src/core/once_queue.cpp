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
#include "core/driver_lock.h"
#include "core/once_owners.h"
#include "core/tarvik.h"
#include "lists/blocks.h"
#include "lists/key_set.h"
#include "lists/queue_limits.h"
#include "tarvik.h"
#include "tarvik_internal.h"

#include <QtCore/QVector>

#include <memory>

namespace
{

// The requests already waiting, looked up by requester and range. The index
// is built on first use, so a call that queues nothing does not pay for it.
class WaitingIndex
{
  public:
    explicit WaitingIndex(const QList<RW_VAR> &queue) : queue_(queue) {}

    // Adds the key of a request about to be queued; false when an equal one
    // is already waiting.
    bool insert(const lists::OwnedRangeKey &key)
    {
        if (!keys_) {
            keys_.reset(new lists::KeySet<lists::OwnedRangeKey>(queue_.size() + 1));
            for (const RW_VAR &waiting : queue_)
                keys_->insert(lists::OwnedRangeKey::of(waiting));
        }
        return keys_->insert(key);
    }

  private:
    const QList<RW_VAR> &queue_;
    std::unique_ptr<lists::KeySet<lists::OwnedRangeKey>> keys_;
};

} // namespace

extern "C" int AddListOnceReadVar(RW_VAR *var, int mode)
{
    if (!var || insideHostCallback())
        return 0;
    Tarvik &driver = PLC_driver;
    QList<RW_VAR> &queue = driver.onceList;

    if (mode == 1) {
        DriverLock lock(driver.listMutex);
        queue.append(*var);
        return queue.size();
    }

    const COM_INFO *const info = driver.comInfo;
    if (!info)
        return 0;
    const int parsed = StringAddressToInt(var->areaType, var->addrText);
    if (parsed < 0)
        return 0;

    var->aux1 = 0;
    var->aux2 = 0;
    if (info->multiStation == 0)
        var->station = info->stationNo;

    // Area types outside 0..9 keep the address already in the record.
    const int areaType = var->areaType;
    const bool known = areas::isArea(areaType);
    const qint64 blockSize = info->blockSize;
    const lists::BlockRange range =
        lists::blockRange(areaType, known ? parsed : var->address, var->count, blockSize);

    DriverLock lock(driver.listMutex);
    WaitingIndex waiting(queue);
    // The blocks not yet waiting, kept until it is known that all of them
    // fit; once one does not, the rest are only walked for the record's
    // last block.
    const int room = qMax(0, lists::kQueueLimit - queue.size());
    QVector<RW_VAR> fresh;
    bool refused = false;
    lists::forEachBlock(range.start, range.length, blockSize, range.step,
                        [&](int address, int count) {
                            var->address = address;
                            var->count = count;
                            if (refused || !waiting.insert(lists::OwnedRangeKey::of(*var)))
                                return;
                            if (fresh.size() == room) {
                                refused = true;
                                fresh.clear();
                                return;
                            }
                            fresh.append(*var);
                        });
    if (refused) {
        if (var->nodeId == info->localNode)
            ownerRefused(driver, var->ownerKind, var->ownerId);
        return queue.size();
    }
    for (const RW_VAR &block : qAsConst(fresh))
        queue.append(block);
    return queue.size();
}
