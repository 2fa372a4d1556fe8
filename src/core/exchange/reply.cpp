// Reply processing: judging a reply, retries, dropping an exchange, moving on
// in the list the exchange came from, and the result codes the host sees.
#include "core/exchange/reply.h"
#include "core/diagnostics/diagnostics.h"
#include "core/exchange/frame_queue.h"
#include "core/exchange/outcomes.h"
#include "core/exchange/request_copy.h"
#include "core/instance/driver_lock.h"
#include "core/instance/entry_work.h"
#include "core/instance/settings.h"
#include "core/instance/tarvik.h"
#include "core/lists/merged_reads.h"
#include "core/lists/once_owners.h"
#include "core/lists/set_aside.h"
#include "core/lists/write_queue.h"
#include "image/quality_hooks.h"
#include "image/reply_store.h"
#include "lists/list_nodes.h"
#include "tarvik.h"

#include <QtCore/QSet>
#include <QtCore/QVector>

#include <algorithm>
#include <limits>
#include <utility>

namespace
{

// storeIntoImage, inline in DataCom's path.
inline void intoImage(Tarvik &d, const QByteArray &reply, const Protocol &head, bool multiStation,
                      quality::Stamp stamp)
{
    // A merged request's reply goes into its variables' cells only.
    if (multiStation && merged_list::storeCovered(d, reply, head, stamp))
        return;
    storeReply(d.image, reply, head, multiStation, stamp);
}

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

// Moves on in the list the finished exchange came from. told is null when
// the exchange ended with a good reply; after a dropped exchange it collects
// the owners already called back. current describes the request the exchange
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
inline __attribute__((always_inline)) void moveOn(Tarvik &d, const Settings &s, bool local,
                                                  QVector<Owner> *told, Purged &purged)
{
    const bool dropped = told != nullptr;
    switch (d.source) {
    case FromWriteQueue:
        if (!d.writeList.isEmpty()) {
            // The values the image took from this write are now the
            // controller's, or a value it does not have.
            const RW_VAR &head = d.writeList.first();
            DriverLock image(d.imageMutex);
            if (dropped)
                quality::hook::writeLost(d.image, head, s.multi());
            else if (local)
                quality::hook::writeAcknowledged(
                    d.image, head, s.multi(), d.exchangeRelay,
                    quality::hook::storeStamp(d.quality, quality::hook::clockNow()));
        }
        reportRequest(d);
        if (!d.writeList.isEmpty())
            write_queue::removeHead(d);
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
                told->append(Owner(kind, id));
                notifyOwner(d, s, kind, id, kOnceFailed);
            } else if (local && !ownerHasBlocks(d.onceList, kind, id)) {
                notifyOwner(d, s, kind, id, commFailedNow(d) ? kOnceFailed : kOnceDone);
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
                    quality::hook::writeLost(d.image, v, true);
            }
        }
        purged.writes += d.writeList.size() - keptWrites.size();
        write_queue::replaceAll(d, keptWrites);
    } else {
        for (const RW_VAR &v : qAsConst(d.onceList))
            owners.collect(v);
        purged.onceReads += d.onceList.size();
        purged.writes += d.writeList.size();
        {
            DriverLock image(d.imageMutex);
            for (const RW_VAR &v : qAsConst(d.writeList))
                quality::hook::writeLost(d.image, v, false);
        }
        d.onceList.clear();
        write_queue::clear(d);
    }
    owners.removeAndNotify(d, s, told, purged);
}

// The end of a dropped exchange, out of DataCom's usual path: moveOn, then
// purgeQueues, with the owners they call back.
__attribute__((noinline)) void moveOnDropped(Tarvik &d, const Settings &s, bool local,
                                             Purged &purged)
{
    QVector<Owner> told;
    moveOn(d, s, local, &told, purged);
    purgeQueues(d, s, told, purged);
}

// The monotonic clock is read where a reply is stored, a write acknowledged
// or an exchange dropped: at most one of these happens in one DataCom call,
// so each call reads it at most once.
//
// head is the frame the reply answers, the head of sendQueue; the caller has
// checked that there is a settings record.
int judge(Tarvik &d, const Protocol &head, QByteArray *reply, int length, int offset,
          bool multiStation)
{
    reply = orEmpty(reply, length);
    const int byLength = judgeLength(head, length);
    if (byLength >= 0)
        return reply::resultCode(&head, byLength + offset);
    // A good outcome's code does not depend on the frame: the one
    // GetDriverReturnValue gives for it, without the call.
    const int good = offset == 0 ? kGoodLocal : kGoodRemote;
    switch (reply::verdict(d.comInfo, &head, reply, length)) {
    case 1:
        if (offset == 0) {
            const quality::Stamp now = quality::hook::clockNow(); // before the lock: held shorter
            DriverLock lock(d.imageMutex);
            intoImage(d, *reply, head, multiStation, quality::hook::storeStamp(d.quality, now));
        }
        return good;
    case 2:
        return good;
    default:
        return reply::resultCode(&head, Rejected + offset);
    }
}

} // namespace

namespace reply
{

int failureCode(const Protocol *head, int base)
{
    const int ownerKind = head ? head->var.ownerKind : -1;
    const int k = (ownerKind >= 0 && ownerKind < kOwnerSteps) ? ownerKind + 1 : 1;
    return base + k;
}

int resultCode(const Protocol *head, int outcome)
{
    if (outcome == Good)
        return kGoodLocal;
    if (outcome == RemoteOffset)
        return kGoodRemote;
    const int base = failureBase(outcome);
    return base < 0 ? kUnknownOutcome : failureCode(head, base);
}

int judgeNow(Tarvik &d, const Protocol *head, QByteArray *reply, int length, bool local)
{
    const COM_INFO *ci = d.comInfo;
    if (!head || !ci)
        return 0;
    // The multi-station word the store decides on, read once.
    return local ? judge(d, *head, reply, length, 0, settingsWord(ci->multiStation) != 0)
                 : judge(d, *head, reply, length, RemoteOffset, false);
}

} // namespace reply

void storeIntoImage(Tarvik &d, const QByteArray &reply, const Protocol &head, bool multiStation,
                    quality::Stamp stamp)
{
    intoImage(d, reply, head, multiStation, stamp);
}

void storeUnjudged(Tarvik &d, const Protocol *head, const QByteArray *reply)
{
    // DataCom stores through storeIntoImage with the stamp of its own
    // judged reply.
    if (reply && d.comInfo && head)
        storeIntoImage(d, *reply, *head, settingsWord(d.comInfo->multiStation) != 0, 0);
}

namespace
{

RW_VAR *dataCom(Tarvik &d, QByteArray *reply, int length)
{
    if (insideHostCallback())
        return nullptr;
    d.current.result = kGoodLocal;
    COM_INFO *ci = d.comInfo;
    if (d.sendQueue.isEmpty() || !ci)
        return &d.current;

    // Every decision of this call is taken on one reading of each settings
    // word it uses: the two that every reply needs here, the others where
    // the call first needs them (the usual good reply returns before).
    const int localNode = settingsWord(ci->localNode);
    const int multiStation = settingsWord(ci->multiStation);
    // The frame this reply answers; it is judged and traced as this frame,
    // and not looked at again once removed. Which node it served is read
    // before the trace writes its entry: the compiler keeps no field of the
    // head frame in a register across the entry's atomic stores.
    const Protocol &head = d.sendQueue.constFirst();
    const bool local = head.var.nodeId == localNode;
    diag::ReplyTrace trace(d, head, *ci, reply, length); // before the head frame can go
    const int code = local ? judge(d, head, reply, length, 0, multiStation != 0)
                           : judge(d, head, reply, length, RemoteOffset, false);
    const bool good = isGood(code);

    if (good) {
        setCommFailed(d, false);
        frame_queue::removeFirst(d);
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
        setCommFailed(d, true);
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
        frame_queue::removeAll(d);
        // Every value of the station read before now is uncertain.
        DriverLock image(d.imageMutex);
        quality::hook::dropped(d.image, multiStation != 0, d.exchangeRequest.station,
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
    Purged purged;
    if (good)
        moveOn(d, s, local, nullptr, purged);
    else
        moveOnDropped(d, s, local, purged);
    d.current.result = code;
    trace.ended(code, *ci, purged);
    return &d.current;
}

} // namespace

TARVIK_WORK_INLINED RW_VAR *entry::dataCom(Tarvik &d, QByteArray *reply, int length)
{
    return ::dataCom(d, reply, length);
}

extern "C" RW_VAR *DataCom(QByteArray *reply, int length)
{
    return dataCom(PLC_driver, reply, length);
}
