// One exchange as the host runs it: ComCommunication builds or repeats the
// frame at the head of sendQueue, DataCom judges the reply and ends, retries
// or drops the exchange. The queues move on only when an exchange ends: the
// finished request leaves its queue, a drop purges the failed station's
// requests, and a request no frame can carry is set aside.
#include "callback_checks.h"
#include "checked_call.h"

#include "core/tarvik.h"

#include <QtCore/QSet>

namespace fuzz
{

void Call::endComCommunication(const Protocol *frame)
{
    const QList<Protocol> &q = PLC_driver.sendQueue;
    FUZZ_CHECK(frame == (q.isEmpty() ? nullptr : &q.first()),
               "ComCommunication returned a frame that is not the head of sendQueue");
    // A write built now goes into the image: the range of the request built.
    if (!q.isEmpty() && PLC_driver.source == 1)
        allowWrite(q.last().var.areaType, q.last().var.address, q.last().var.count);
    // A new exchange: its builder has just set frameTotal and frameIndex.
    if (!head_ && !q.isEmpty())
        clearFrameWordsChanged();
    checkImage();
    checkFrames();
    const Snapshot writes = snapshot(PLC_driver.writeList);
    const Snapshot onces = snapshot(PLC_driver.onceList);
    FUZZ_CHECK(PLC_driver.readList.size() == readListSize_, "%s changed the read list size", name_);

    if (head_) {
        // An exchange in progress: its frame again, nothing else.
        FUZZ_CHECK(frame == head_ && frame->frame == headFrame_,
                   "%s did not return the frame in progress", name_);
        FUZZ_CHECK(writes == writes_ && onces == onces_, "%s changed a queue mid-exchange", name_);
        FUZZ_CHECK(callbacks().isEmpty(), "%s made a callback mid-exchange", name_);
        return;
    }

    // Writes leave only from the head, and only when no frame can carry them.
    const int gone = writes_.size() - writes.size();
    FUZZ_CHECK(gone >= 0 && sameAsTail(writes, writes_, gone), "%s changed the write queue", name_);
    for (int i = 0; i < gone; ++i) {
        const Entry &e = writes_.at(i);
        RW_VAR r;
        r.areaType = e.areaType;
        r.address = e.address;
        r.count = e.count;
        FUZZ_CHECK(relayMode_ == 0 && !linkCanWrite(r),
                   "%s discarded a write a frame can carry (area %d, address %d, count %d)", name_,
                   e.areaType, e.address, e.count);
    }
    // One-shot reads leave with their owner when no frame can carry a block.
    FUZZ_CHECK(onces.size() <= onces_.size(), "%s grew the one-shot queue", name_);
    int j = 0;
    QSet<OwnerKey> goneOwners;
    for (const Entry &e : qAsConst(onces_)) {
        if (j < onces.size() && onces.at(j) == e) {
            ++j;
            continue;
        }
        goneOwners.insert(OwnerKey(e.ownerKind, e.ownerId));
    }
    FUZZ_CHECK(j == onces.size(), "%s reordered the one-shot queue", name_);
    for (const OwnerKey &o : qAsConst(goneOwners)) {
        bool unframable = false;
        for (const Entry &e : qAsConst(onces_)) {
            if (e.ownerKind != o.first || e.ownerId != o.second)
                continue;
            RW_VAR r;
            r.areaType = e.areaType;
            r.address = e.address;
            r.count = e.count;
            unframable = unframable || (relayMode_ == 0 ? !linkCanRead(r) : !relayCanRead(r));
        }
        FUZZ_CHECK(unframable, "%s discarded one-shot reads of (%d, %d) a frame can carry", name_,
                   o.first, o.second);
    }
    checkCallbacks(onces, true, 2);
}

void Call::endDataCom(const RW_VAR *returned)
{
    Tarvik &d = PLC_driver;
    const COM_INFO &ci = settings();
    FUZZ_CHECK(returned == &d.current, "DataCom returned another record");
    const int code = returned->result;
    trace("   DataCom -> %d", code);
    FUZZ_CHECK(isResultCode(code), "DataCom returned code %d", code);
    FUZZ_CHECK(returned->data.isEmpty(), "DataCom returned value bytes");
    const bool localHead = head_ && headCopy_.var.nodeId == localNode_;
    if (head_ && localHead && headCopy_.var.rwFlag == 0)
        allowStore(headCopy_);
    checkImage();
    checkFrames();
    const Snapshot writes = snapshot(d.writeList);
    const Snapshot onces = snapshot(d.onceList);
    FUZZ_CHECK(d.readList.size() == readListSize_, "%s changed the read list size", name_);

    if (!head_) {
        FUZZ_CHECK(code == 1 && writes == writes_ && onces == onces_ && callbacks().isEmpty(),
                   "DataCom without an exchange did something");
        return;
    }
    const bool good = code == 1 || code == 100;
    FUZZ_CHECK(!good || code == (localHead ? 1 : 100), "code %d for a %s request", code,
               localHead ? "local" : "remote");
    // The end of an exchange is counted in the host's frameIndex and
    // frameTotal words; a host that changed them during the exchange has
    // taken that bookkeeping out of the driver's hands, so only the checks
    // above apply then.
    if (frameWordsChanged_)
        return;
    if (code == 0 || (good && !d.sendQueue.isEmpty())) {
        // Retried, or the exchange goes on: the lists stay as they were.
        if (code == 0) {
            FUZZ_CHECK(d.sendQueue.size() == sendQueueSize_ &&
                           d.sendQueue.first().frame == headFrame_,
                       "a retried frame is not the one that failed");
            FUZZ_CHECK(ci.retryCount <= ci.retryLimit, "retryCount %d above retryLimit %d",
                       ci.retryCount, ci.retryLimit);
        } else {
            FUZZ_CHECK(d.sendQueue.size() == sendQueueSize_ - 1, "the answered frame stayed");
        }
        FUZZ_CHECK(writes == writes_ && onces == onces_ && callbacks().isEmpty(),
                   "%s moved on in a list before the exchange ended", name_);
        return;
    }
    FUZZ_CHECK(d.sendQueue.isEmpty(), "exchange ended with frames queued");

    if (good) {
        // The finished request leaves its queue; nothing else changes.
        if (source_ == 1 && !writes_.isEmpty()) {
            FUZZ_CHECK(sameAsTail(writes, writes_, 1), "a finished write left the queue wrongly");
            FUZZ_CHECK(returned->label == writes_.first().label &&
                           returned->address == writes_.first().address,
                       "the host got another request than the finished write");
        } else {
            FUZZ_CHECK(writes == writes_, "a read exchange changed the write queue");
        }
        if (source_ == 2 && !onces_.isEmpty())
            FUZZ_CHECK(sameAsTail(onces, onces_, 1),
                       "a finished one-shot read left the queue wrongly");
        else
            FUZZ_CHECK(onces == onces_, "the exchange changed the one-shot queue");
        checkCallbacks(onces, true, 1);
        return;
    }

    // Dropped: the write and one-shot queues are purged, of the failed station
    // in multi-station mode, all of them otherwise.
    FUZZ_CHECK(ci.retryCount == 0, "retryCount %d after a drop", ci.retryCount);
    const bool multi = ci.multiStation != 0;
    int j = 0;
    for (int i = 0; i < writes_.size(); ++i) {
        const Entry &e = writes_.at(i);
        if (j < writes.size() && writes.at(j) == e && !(i == 0 && source_ == 1)) {
            FUZZ_CHECK(multi && e.station != returned->station,
                       "a write of the failed station survived the purge");
            ++j;
            continue;
        }
        FUZZ_CHECK((i == 0 && source_ == 1) || !multi || e.station == returned->station,
                   "the purge took a write of another station");
    }
    FUZZ_CHECK(j == writes.size(), "the purge changed the write queue");
    j = 0;
    for (int i = 0; i < onces_.size(); ++i) {
        const Entry &e = onces_.at(i);
        if (j < onces.size() && onces.at(j) == e && !(i == 0 && source_ == 2)) {
            FUZZ_CHECK(multi && e.station != returned->station,
                       "a one-shot read of the failed station survived the purge");
            ++j;
        }
    }
    FUZZ_CHECK(j == onces.size(), "the purge changed the one-shot queue");
    checkCallbacks(onces, true, 2);
}

} // namespace fuzz
