// One exchange as the host runs it: ComCommunication builds or repeats the
// frame at the head of sendQueue, DataCom judges the reply and ends, retries
// or drops the exchange. The queues move on only when an exchange ends: the
// finished request leaves its queue, a drop purges the failed station's
// requests, and a request no frame can carry is set aside. The end of an
// exchange is judged against the request it was built for, as the checks
// saw it chosen (exchange_log.h): the host is told that request, the purge
// after a drop takes that request's station, and the read list moves its
// head to its end only when that head is still the request read.
#include "callback_checks.h"
#include "checked_call.h"
#include "quality_model.h"

#include "core/instance/tarvik.h"

#include <QtCore/QSet>

namespace fuzz
{

namespace
{

ExchangeSeen seen;
QVector<Entry> writesDone;
int drops = 0;

} // namespace

const ExchangeSeen &exchangeInProgress()
{
    return seen;
}

QVector<Entry> takeWritesDone()
{
    QVector<Entry> done;
    done.swap(writesDone);
    return done;
}

int exchangesDropped()
{
    return drops;
}

void forgetExchanges()
{
    seen = ExchangeSeen();
    writesDone.clear();
    drops = 0;
}

void Call::endComCommunication(const Protocol *frame)
{
    const QList<Protocol> &q = PLC_driver.sendQueue;
    FUZZ_CHECK(frame == (q.isEmpty() ? nullptr : &q.first()),
               "ComCommunication returned a frame that is not the head of sendQueue");
    const Snapshot writes = snapshot(PLC_driver.writeList);
    const Snapshot onces = snapshot(PLC_driver.onceList);
    const Snapshot reads = snapshot(PLC_driver.readList);
    FUZZ_CHECK(reads.size() == reads_.size(), "%s changed the read list size", name_);
    if (!head_ && !q.isEmpty()) {
        // A new exchange: the request it is built for heads its queue.
        const int source = PLC_driver.source;
        const Snapshot *from = source == 1 ? &writes : source == 2 ? &onces : &reads;
        FUZZ_CHECK(source >= 0 && source <= 2 && !from->isEmpty(),
                   "%s built an exchange from source %d with nothing in it", name_, source);
        seen.source = source == 1   ? From::WriteQueue
                      : source == 2 ? From::OnceQueue
                                    : From::ReadList;
        seen.request = from->first();
        FUZZ_CHECK(describes(q.last().var, seen.request),
                   "%s built a frame for another request than the head of its queue", name_);
        // A write built now goes into the image. A link frame of a bit
        // write carries the bit at its address whatever its count, 0 or
        // less included, and the image takes that bit.
        if (seen.source == From::WriteQueue) {
            const bool bits = seen.request.areaType >= 0 && seen.request.areaType <= 6;
            allowWrite(seen.request.areaType, seen.request.address,
                       bits ? qMax(seen.request.count, 1) : seen.request.count);
            quality_model::writeFrameBuilt(multiStation_, relayMode_ != 0,
                                           commFailedNow(PLC_driver), seen.request);
        }
        // Its builder has just set frameTotal and frameIndex.
        clearFrameWordsChanged();
    }
    checkImage();
    checkFrames();

    if (head_) {
        // An exchange in progress: its frame again, nothing else.
        FUZZ_CHECK(frame == head_ && frame->frame == headFrame_,
                   "%s did not return the frame in progress", name_);
        FUZZ_CHECK(writes == writes_ && onces == onces_, "%s changed a queue mid-exchange", name_);
        // Refused one-shot reads are reported once no exchange is under way.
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
        r.data = e.data;
        FUZZ_CHECK(relayMode_ == 0 ? !linkCanWrite(r) : !relayCanWrite(r),
                   "%s discarded a write a frame can carry (area %d, address %d, count %d)", name_,
                   e.areaType, e.address, e.count);
    }
    // One-shot reads leave with their owner when no frame can carry a block,
    // or when the owner's read was refused.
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
        // A refused read's owner loses its other blocks when it is told.
        if (onceRefused(o.first, o.second))
            continue;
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
    checkCallbacks(onces, true, 2, true);
    checkRefusalsTold(name_);
    forgetOnceRefused();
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
    FUZZ_CHECK(!head_ || seen.source != From::Nothing,
               "%s answered an exchange the checks did not see built", name_);
    const Entry &request = seen.request;
    const bool localHead = head_ && request.nodeId == localNode_;
    if (head_ && localHead && request.rwFlag == 0) {
        // The payload lands in the range of the request the exchange was
        // built for.
        Protocol range = headCopy_;
        range.var.areaType = request.areaType;
        range.var.address = request.address;
        allowStore(range);
    }
    if (head_ && localHead && seen.source == From::WriteQueue) {
        // An acknowledged write's values enter the image where it had not
        // taken them: in its range, as when its frame was built.
        const bool bits = request.areaType >= 0 && request.areaType <= 6;
        allowWrite(request.areaType, request.address,
                   bits ? qMax(request.count, 1) : request.count);
    }
    checkImage();
    checkFrames();
    const Snapshot writes = snapshot(d.writeList);
    const Snapshot onces = snapshot(d.onceList);
    const Snapshot reads = snapshot(d.readList);

    if (!head_) {
        FUZZ_CHECK(code == 1 && writes == writes_ && onces == onces_ && reads == reads_ &&
                       callbacks().isEmpty(),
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
    const bool ended = d.sendQueue.isEmpty();
    FUZZ_CHECK(ended || good || code == 0, "exchange dropped with frames queued");
    {
        // What the values of the image are now, as the quality model sees it:
        // a data frame's payload stored by a good local reply, a write
        // acknowledged, a drop.
        const bool localFrame = headCopy_.var.nodeId == localNode_;
        if (code == 1 && localFrame && headCopy_.var.rwFlag == 0 && headCopy_.dataPos >= 0)
            quality_model::stored(multiStation_, headCopy_.var.station, headCopy_.var.areaType,
                                  headCopy_.var.address, headCopy_.dataLen);
        if (ended && good && localFrame && seen.source == From::WriteQueue)
            quality_model::acknowledged(multiStation_, request);
        if (ended && !good && code != 0)
            quality_model::dropped(multiStation_, request.station);
    }
    if (ended) {
        if (good && seen.source == From::WriteQueue)
            writesDone.append(request);
        drops += !good && code != 0;
        // Ahead of checkEnd, which a host's change of the frame words
        // skips: the owners a drop takes were due status 2 all the same.
        if (!good)
            dropUntoldRefusals(onces_, onces, localNode_);
        const ExchangeSeen finished = seen;
        seen = ExchangeSeen();
        if (!frameWordsChanged_)
            checkEnd(returned, finished, good, writes, onces, reads);
        return;
    }
    if (frameWordsChanged_)
        return;
    {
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
        FUZZ_CHECK(writes == writes_ && onces == onces_ && reads == reads_ && callbacks().isEmpty(),
                   "%s moved on in a list before the exchange ended", name_);
    }
}

void Call::checkEnd(const RW_VAR *returned, const ExchangeSeen &finished, bool good,
                    const Snapshot &writes, const Snapshot &onces, const Snapshot &reads)
{
    const COM_INFO &ci = settings();
    const Entry &request = finished.request;
    FUZZ_CHECK(describes(*returned, request),
               "%s told the host of %s (area %d, address %d, station %d) for the request the "
               "exchange was built for, %s (area %d, address %d, station %d)",
               name_, qPrintable(returned->label), returned->areaType, returned->address,
               returned->station, qPrintable(request.label), request.areaType, request.address,
               request.station);
    const bool fromWrites = finished.source == From::WriteQueue;
    const bool fromOnces = finished.source == From::OnceQueue;
    if (fromWrites)
        FUZZ_CHECK(!writes_.isEmpty() && writes_.first() == request,
                   "%s: the write under way is no longer the head of the write queue", name_);
    if (fromOnces)
        FUZZ_CHECK(!onces_.isEmpty() && onces_.first() == request,
                   "%s: the one-shot read under way is no longer the head of its queue", name_);
    // The read list moves its head to its end only when that head is still
    // the request read; after a rebuild it stays as the rebuild made it.
    if (finished.source == From::ReadList && !reads_.isEmpty() && reads_.first() == request)
        FUZZ_CHECK(sameAsRotated(reads, reads_),
                   "%s did not move the request read to the end of the read list", name_);
    else
        FUZZ_CHECK(reads == reads_,
                   "%s changed a read list that no longer heads with the "
                   "request read",
                   name_);

    if (good) {
        // The finished request leaves its queue; nothing else changes.
        if (fromWrites)
            FUZZ_CHECK(sameAsTail(writes, writes_, 1), "a finished write left the queue wrongly");
        else
            FUZZ_CHECK(writes == writes_, "a read exchange changed the write queue");
        if (fromOnces)
            FUZZ_CHECK(sameAsTail(onces, onces_, 1),
                       "a finished one-shot read left the queue wrongly");
        else
            FUZZ_CHECK(onces == onces_, "the exchange changed the one-shot queue");
        checkCallbacks(onces, true, 1);
        return;
    }

    // Dropped: the write and one-shot queues are purged, of the station of
    // the request the exchange was built for in multi-station mode, all of
    // them otherwise.
    FUZZ_CHECK(ci.retryCount == 0, "retryCount %d after a drop", ci.retryCount);
    const bool multi = ci.multiStation != 0;
    const int station = request.station;
    int j = 0;
    for (int i = 0; i < writes_.size(); ++i) {
        const Entry &e = writes_.at(i);
        if (j < writes.size() && writes.at(j) == e && !(i == 0 && fromWrites)) {
            FUZZ_CHECK(multi && e.station != station,
                       "a write of the failed station %d survived the purge", station);
            ++j;
            continue;
        }
        FUZZ_CHECK((i == 0 && fromWrites) || !multi || e.station == station,
                   "the purge after a drop on station %d took a write of station %d", station,
                   e.station);
    }
    FUZZ_CHECK(j == writes.size(), "the purge changed the write queue");
    j = 0;
    for (int i = 0; i < onces_.size(); ++i) {
        const Entry &e = onces_.at(i);
        if (j < onces.size() && onces.at(j) == e && !(i == 0 && fromOnces)) {
            FUZZ_CHECK(multi && e.station != station,
                       "a one-shot read of the failed station %d survived the purge", station);
            ++j;
        }
    }
    FUZZ_CHECK(j == onces.size(), "the purge changed the one-shot queue");
    checkCallbacks(onces, true, 2);
}

} // namespace fuzz
