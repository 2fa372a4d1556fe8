#include "core/diagnostics.h"

#include "core/diag_journal.h"
#include "core/diag_stats.h"

#include <atomic>
#include <cstring>

namespace diag
{
namespace
{

constexpr int kGoodLocal = 1;
constexpr int kGoodRemote = 100;
constexpr int kFromWriteQueue = 1;
constexpr int kFromOnceQueue = 2;

// Number of the exchange in progress; written by the exchange thread only.
std::atomic<quint32> gExchange{0};

bool isGood(int code)
{
    return code == kGoodLocal || code == kGoodRemote;
}

// The failure counter of a failed reply's code: 10 + k rejected, 40 + k
// nothing received, 70 + k wrong length (k 1..12), another node's at +100.
bool failureCounter(int code, Counter &counter)
{
    const int base = code >= 100 ? code - 100 : code;
    if (base >= 11 && base <= 22)
        counter = Rejected;
    else if (base >= 41 && base <= 52)
        counter = NoReply;
    else if (base >= 71 && base <= 82)
        counter = WrongLength;
    else
        return false;
    return true;
}

void countFailure(StationStats &s, int code)
{
    Counter counter;
    if (failureCounter(code, counter))
        s.add(counter);
    s.replyFailed();
}

// Keeps up to TARVIK_JOURNAL_BYTES of bytes; returns how many.
qint32 keep(uint8_t *to, const char *from, qint64 available, qint64 length)
{
    const qint64 n = qBound<qint64>(0, qMin(available, length), TARVIK_JOURNAL_BYTES);
    if (n > 0)
        std::memcpy(to, from, std::size_t(n));
    return qint32(n);
}

// Requests a drop removed from a queue: the difference, less the finished
// request itself when it came from that queue.
quint32 purged(int before, int after, bool headFinished)
{
    const int n = before - after - (headFinished && before > 0 ? 1 : 0);
    return n > 0 ? quint32(n) : 0;
}

} // namespace

void exchangeQueued()
{
    gExchange.store(gExchange.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
}

void requestWithoutFrame(const RW_VAR &request)
{
    stationStats(request.station).add(Unbuildable);
}

ReplyTrace::ReplyTrace(const Tarvik &d, const COM_INFO &ci, const QByteArray *reply, int length)
{
    std::memset(&entry_, 0, sizeof entry_);
    const Protocol &head = d.sendQueue.first();
    const RW_VAR &v = head.var;
    entry_.size = sizeof entry_;
    entry_.exchange = gExchange.load(std::memory_order_relaxed);
    entry_.source = d.source;
    entry_.frameIndex = ci.frameIndex;
    entry_.frameTotal = ci.frameTotal;
    entry_.station = v.station;
    entry_.areaType = v.areaType;
    entry_.address = v.address;
    entry_.count = v.count;
    entry_.rwFlag = v.rwFlag;
    entry_.nodeId = v.nodeId;
    entry_.ownerKind = v.ownerKind;
    entry_.ownerId = v.ownerId;
    entry_.retryLimit = ci.retryLimit;
    entry_.replyLen = head.replyLen;
    entry_.sentLength = head.sendLen;
    entry_.sentKept = keep(entry_.sent, head.frame.constData(), head.frame.size(), head.sendLen);
    // A null reply is judged as nothing received.
    entry_.replyLength = reply ? length : 0;
    entry_.replyKept = reply ? keep(entry_.reply, reply->constData(), reply->size(), length) : 0;
    if (entry_.sentLength > entry_.sentKept)
        entry_.flags |= TARVIK_JOURNAL_SENT_CUT;
    if (entry_.replyLength > entry_.replyKept)
        entry_.flags |= TARVIK_JOURNAL_REPLY_CUT;
}

void ReplyTrace::publish(int code, int result, const COM_INFO &ci)
{
    entry_.code = code;
    entry_.result = result;
    entry_.retryCount = ci.retryCount;
    journalAppend(entry_);
}

void ReplyTrace::goesOn(int code, const COM_INFO &ci)
{
    StationStats &s = stationStats(entry_.station);
    s.add(GoodReplies);
    s.replyGood();
    publish(code, code, ci);
}

void ReplyTrace::retried(int code, const COM_INFO &ci)
{
    StationStats &s = stationStats(entry_.station);
    countFailure(s, code);
    s.add(Retries);
    publish(code, 0, ci);
}

void ReplyTrace::ended(int code, const COM_INFO &ci, const Tarvik &d, const QueueSizes &queued)
{
    StationStats &s = stationStats(entry_.station);
    if (isGood(code)) {
        s.add(GoodReplies);
        s.add(GoodExchanges);
        s.replyGood();
    } else {
        countFailure(s, code);
        s.add(DroppedExchanges);
        const quint32 writes =
            purged(queued.writes, d.writeList.size(), entry_.source == kFromWriteQueue);
        const quint32 onceReads =
            purged(queued.onceReads, d.onceList.size(), entry_.source == kFromOnceQueue);
        if (writes)
            s.add(PurgedWrites, writes);
        if (onceReads)
            s.add(PurgedOnceReads, onceReads);
    }
    publish(code, code, ci);
}

} // namespace diag
