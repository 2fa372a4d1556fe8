// Reply processing: judging a reply, retries, dropping an exchange, moving on
// in the list the exchange came from, and the result codes the host sees.
#include "core/diagnostics.h"
#include "core/driver_lock.h"
#include "core/frame_queue.h"
#include "core/list_nodes.h"
#include "core/once_owners.h"
#include "core/outcomes.h"
#include "core/quality_hooks.h"
#include "core/reply_store.h"
#include "core/request_copy.h"
#include "core/settings.h"
#include "core/tarvik.h"
#include "core/write_queue.h"
#include "tarvik.h"
#include "tarvik_internal.h"

#include <QtCore/QSet>
#include <QtCore/QVector>

#include <algorithm>
#include <limits>
#include <utility>

namespace
{

using namespace outcomes;

// The host may set any settings word, so a count kept there stops at the
// largest int instead of overflowing.
int countUp(int count)
{
    return count == std::numeric_limits<int>::max() ? count : count + 1;
}

// Outcome of the head frame's reply before validation: the length checks.
// Returns -1 when the length is right and the content must be validated.
int judgeLength(const Protocol &head, int length)
{
    if (length == 0 && head.replyLen != 0)
        return NoReply;
    if (length != head.replyLen && head.replyLen != -1)
        return WrongLength;
    return -1;
}

// Never written: a null reply reads as nothing received. Made at load, so
// that no call asks whether it exists yet.
QByteArray emptyReply;

QByteArray *orEmpty(QByteArray *reply, int &length)
{
    QByteArray &empty = emptyReply;
    if (reply)
        return reply;
    length = 0;
    return &empty;
}

// An owner that lost one-shot blocks through a dropped exchange.
using Owner = std::pair<int, int>;

// After a dropped exchange: every local owner whose one-shot blocks are
// removed loses all its other blocks too and is told once that its read
// failed. Another node's blocks go without a callback.
class FailedOwners
{
  public:
    explicit FailedOwners(int localNode) : localNode_(localNode) {}

    void collect(const RW_VAR &v)
    {
        if (v.nodeId != localNode_)
            return;
        const Owner o(v.ownerKind, v.ownerId);
        if (!seen_.contains(o)) {
            seen_.insert(o);
            owners_.append(o);
        }
    }

    // One pass over the one-shot queue, then the callbacks in the order the
    // owners were met.
    void removeAndNotify(Tarvik &d, const Settings &s, QVector<Owner> &told, Purged &purged)
    {
        if (owners_.isEmpty())
            return;
        const int before = d.onceList.size();
        d.onceList.erase(std::remove_if(d.onceList.begin(), d.onceList.end(),
                                        [this](const RW_VAR &v) {
                                            return seen_.contains(Owner(v.ownerKind, v.ownerId));
                                        }),
                         d.onceList.end());
        purged.onceReads += before - d.onceList.size();
        for (const Owner &o : qAsConst(owners_)) {
            if (!told.contains(o)) {
                told.append(o);
                notifyOwner(d, s, o.first, o.second, kOnceFailed);
            }
        }
    }

  private:
    int localNode_;
    QVector<Owner> owners_; // in the order they were met
    QSet<Owner> seen_;
};

// Step of the cycle count after a finished good local exchange.
void countFinishedExchange(Tarvik &d, COM_INFO &ci)
{
    if (ci.cycleDone != 0)
        return;
    if (++d.cyclePos > readListEntries(d)) {
        d.cyclePos = 0;
        ci.cycleDone = 1;
    }
}

// current describes the request the exchange was built for, as passRetValue
// gives it. exchangeRequest is not read again before the scheduler copies the
// next request into it, so its texts are handed over instead of copied.
void reportRequest(Tarvik &d)
{
    request_copy::handOver(d.exchangeRequest, d.current);
}

// Moves on in the list the finished exchange came from; `told` collects the
// owners already called back. current describes the request the exchange
// was built for, as the scheduler copied it.
//
// The heads of the write and one-shot queues stay in place while their
// exchange is under way (only this thread removes them), so the head is the
// request that was sent. The head of readList is not: ReCreatReadVarList may
// replace the whole list meanwhile. Whether it did is told by the list's
// generation, not by comparing the head with the copy: a rebuilt list may
// start with an entry of the same range that is nonetheless another request
// (another item's label and address text), and a list emptied and filled
// again by AddListReadVar may start with an equal record that was never sent.
// Appends leave the head alone, so an unchanged generation means the head is
// still the request that was read; otherwise the rebuilt list is left as the
// rebuild made it and starts with its first entry.
void moveOn(Tarvik &d, const Settings &s, bool local, bool dropped, QVector<Owner> &told,
            Purged &purged)
{
    switch (d.source) {
    case FromWriteQueue:
        if (!d.writeList.isEmpty()) {
            // The values the image took from this write are now the
            // controller's, or a value it does not have.
            const RW_VAR &head = d.writeList.first();
            DriverLock image(d.imageMutex);
            if (dropped)
                quality::hook::writeLost(head, s.multi());
            else if (local)
                quality::hook::writeAcknowledged(
                    head, s.multi(), d.exchangeRelay,
                    quality::hook::storeStamp(d.quality, quality::hook::clockNow()));
        }
        reportRequest(d);
        if (!d.writeList.isEmpty())
            write_queue::removeHead();
        break;
    case FromOnceQueue:
        reportRequest(d);
        if (!d.onceList.isEmpty()) {
            const RW_VAR &head = d.onceList.first();
            const int kind = head.ownerKind;
            const int id = head.ownerId;
            d.onceList.removeFirst();
            if (local && dropped) {
                // The owner's read cannot complete: its other blocks go too.
                const int before = d.onceList.size();
                removeOwnerBlocks(d.onceList, kind, id, s.localNode);
                purged.onceReads += before - d.onceList.size();
                told.append(Owner(kind, id));
                notifyOwner(d, s, kind, id, kOnceFailed);
            } else if (local && !ownerHasBlocks(d.onceList, kind, id)) {
                notifyOwner(d, s, kind, id, commFailedNow() ? kOnceFailed : kOnceDone);
            }
        }
        break;
    case FromReadList:
        reportRequest(d);
        if (!d.readList.isEmpty() && d.readListGeneration == d.exchangeReadGeneration) {
            if (d.readAside.count > 0)
                set_aside::readListTurned(d);
            list_nodes::rotateFirstToEnd(d.readList);
        }
        break;
    default:
        break;
    }
}

// After a dropped exchange: the queued writes and one-shot reads go, all of
// them in single-station mode, those of the failed station otherwise: the
// station of the request the exchange was built for, which moveOn has put
// into current. Adds what it removed to purged.
void purgeQueues(Tarvik &d, const Settings &s, QVector<Owner> &told, Purged &purged)
{
    FailedOwners owners(s.localNode);
    if (s.multi()) {
        const int station = d.current.station;
        QList<RW_VAR> kept;
        for (const RW_VAR &v : qAsConst(d.onceList)) {
            if (v.station == station)
                owners.collect(v);
            else
                kept.append(v);
        }
        purged.onceReads += d.onceList.size() - kept.size();
        d.onceList.swap(kept);
        QList<RW_VAR> keptWrites;
        {
            DriverLock image(d.imageMutex);
            for (const RW_VAR &v : qAsConst(d.writeList)) {
                if (v.station != station)
                    keptWrites.append(v);
                else
                    quality::hook::writeLost(v, true);
            }
        }
        purged.writes += d.writeList.size() - keptWrites.size();
        write_queue::replaceAll(keptWrites);
    } else {
        for (const RW_VAR &v : qAsConst(d.onceList))
            owners.collect(v);
        purged.onceReads += d.onceList.size();
        purged.writes += d.writeList.size();
        {
            DriverLock image(d.imageMutex);
            for (const RW_VAR &v : qAsConst(d.writeList))
                quality::hook::writeLost(v, false);
        }
        d.onceList.clear();
        write_queue::clear();
    }
    owners.removeAndNotify(d, s, told, purged);
}

// The monotonic clock is read where a reply is stored, a write acknowledged
// or an exchange dropped: at most one of these happens in one DataCom call,
// so each call reads it at most once.
int judge(QByteArray *reply, int length, int offset, bool multiStation)
{
    Tarvik &d = PLC_driver;
    if (d.sendQueue.isEmpty() || !d.comInfo)
        return 0;
    reply = orEmpty(reply, length);
    const int byLength = judgeLength(d.sendQueue.constFirst(), length);
    if (byLength >= 0)
        return GetDriverReturnValue(byLength + offset);
    // A good outcome's code does not depend on the frame: the one
    // GetDriverReturnValue gives for it, without the call.
    const int good = offset == 0 ? kGoodLocal : kGoodRemote;
    switch (CheckGetData(reply, length)) {
    case 1:
        if (offset == 0) {
            const quality::Stamp now = quality::hook::clockNow(); // before the lock: held shorter
            DriverLock lock(d.imageMutex);
            storeReply(*reply, d.sendQueue.constFirst(), multiStation,
                       quality::hook::storeStamp(d.quality, now));
        }
        return good;
    case 2:
        return good;
    default:
        return GetDriverReturnValue(Rejected + offset);
    }
}

} // namespace

int SwitchErrorReturn(int base)
{
    const QList<Protocol> &queue = PLC_driver.sendQueue;
    const int ownerKind = queue.isEmpty() ? -1 : queue.first().var.ownerKind;
    const int k = (ownerKind >= 0 && ownerKind < kOwnerSteps) ? ownerKind + 1 : 1;
    return base + k;
}

int GetDriverReturnValue(int outcome)
{
    if (outcome == Good)
        return kGoodLocal;
    if (outcome == RemoteOffset)
        return kGoodRemote;
    const int base = failureBase(outcome);
    return base < 0 ? kUnknownOutcome : SwitchErrorReturn(base);
}

// For a call from outside DataCom: the multi-station word the store decides
// on, read once.
static bool multiStationNow()
{
    const COM_INFO *ci = PLC_driver.comInfo;
    return ci && settingsWord(ci->multiStation) != 0;
}

int DealDataOfLocalArea(QByteArray *reply, int length)
{
    return judge(reply, length, 0, multiStationNow());
}

int DealDataOfRemoteArea(QByteArray *reply, int length)
{
    return judge(reply, length, RemoteOffset, false);
}

extern "C" RW_VAR *DataCom(QByteArray *reply, int length)
{
    if (insideHostCallback())
        return nullptr;
    Tarvik &d = PLC_driver;
    d.current.result = kGoodLocal;
    COM_INFO *ci = d.comInfo;
    if (d.sendQueue.isEmpty() || !ci)
        return &d.current;

    // Every decision of this call is taken on one reading of each settings
    // word it uses: the two that every reply needs here, the others where
    // the call first needs them (the usual good reply returns before).
    const int localNode = settingsWord(ci->localNode);
    const int multiStation = settingsWord(ci->multiStation);
    diag::ReplyTrace trace(d, *ci, reply, length); // before the head frame can go
    const bool local = d.sendQueue.constFirst().var.nodeId == localNode;
    const int code = local ? judge(reply, length, 0, multiStation != 0)
                           : judge(reply, length, RemoteOffset, false);
    const bool good = isGood(code);

    if (good) {
        setCommFailed(false);
        frame_queue::removeFirst();
        ci->frameIndex = countUp(ci->frameIndex);
        // The builders set frameTotal to the frames they queue, so the
        // exchange goes on exactly while frames are left; asking the queue
        // keeps the lists right even when the host has changed the counters
        // in its record meanwhile.
        if (!d.sendQueue.isEmpty()) {
            d.current.result = code;
            trace.goesOn(code, *ci);
            return &d.current;
        }
    } else {
        setCommFailed(true);
        ci->retryCount = countUp(ci->retryCount);
        {
            DriverLock lock(d.listMutex);
            d.cyclePos = 0;
            ci->cycleDone = 0;
        }
        if (ci->retryCount <= settingsWord(ci->retryLimit)) {
            d.current.result = kRetried;
            trace.retried(code, *ci);
            return &d.current;
        }
        ci->retryCount = 0;
        frame_queue::removeAll();
        // Every value of the station read before now is uncertain.
        DriverLock image(d.imageMutex);
        quality::hook::dropped(multiStation != 0, d.exchangeRequest.station,
                               quality::hook::clockNow());
    }

    // The rest of the call decides on these words; the record is filled with
    // them alone, and no other of its words is read.
    Settings s;
    s.localNode = localNode;
    s.multiStation = multiStation;
    s.callbackTag = settingsWord(ci->callbackTag);
    DriverLock lock(d.listMutex);
    if (good && local)
        countFinishedExchange(d, *ci);
    QVector<Owner> told;
    Purged purged;
    moveOn(d, s, local, !good, told, purged);
    if (!good)
        purgeQueues(d, s, told, purged);
    d.current.result = code;
    trace.ended(code, *ci, purged);
    return &d.current;
}
