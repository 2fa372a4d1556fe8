// The one-shot read queue: reads the host asks for outside the read cycle.
//
// A request is cut into blocks of at most the block size; a block is queued
// unless the queue already holds one for the same requester (ownerKind,
// ownerId) and the same range (station, area, address, count). The head is
// part of that test even while its exchange is under way.
#include "core/driver_lock.h"
#include "core/tarvik.h"
#include "lists/blocks.h"
#include "lists/key_set.h"
#include "lists/queue_limits.h"
#include "tarvik.h"
#include "tarvik_internal.h"

#include <memory>

namespace
{

// The requests already waiting, looked up by requester and range. The index
// is built on first use, so a call whose blocks can no longer be queued does
// not pay for it.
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
    if (!var)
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
    const bool known = lists::isBitArea(areaType) || lists::isWordArea(areaType);
    const qint64 blockSize = info->blockSize;
    const lists::BlockRange range =
        lists::blockRange(areaType, known ? parsed : var->address, var->count, blockSize);

    DriverLock lock(driver.listMutex);
    WaitingIndex waiting(queue);
    lists::forEachBlock(range.start, range.length, blockSize, range.step,
                        [&](int address, int count) {
                            var->address = address;
                            var->count = count;
                            if (queue.size() >= lists::kQueueLimit)
                                return;
                            if (waiting.insert(lists::OwnedRangeKey::of(*var)))
                                queue.append(*var);
                        });
    return queue.size();
}
