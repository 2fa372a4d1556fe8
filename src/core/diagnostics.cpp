#include "core/diagnostics.h"

namespace diag
{

std::atomic<quint32> exchangeNumber{0};

#ifndef TARVIK_BENCH_WITHOUT_DIAGNOSTICS

namespace
{

constexpr int kFromWriteQueue = 1;
constexpr int kFromOnceQueue = 2;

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

// Requests a drop removed from a queue: the difference, less the finished
// request itself when it came from that queue.
quint32 purged(int before, int after, bool headFinished)
{
    const int n = before - after - (headFinished && before > 0 ? 1 : 0);
    return n > 0 ? quint32(n) : 0;
}

} // namespace

void ReplyTrace::retried(int code, const COM_INFO &ci)
{
    countFailure(stats_, code);
    stats_.add(Retries);
    publish(code, 0, ci);
}

void ReplyTrace::dropped(int code, const COM_INFO &ci, const Tarvik &d, const QueueSizes &queued)
{
    countFailure(stats_, code);
    stats_.add(DroppedExchanges);
    const quint32 writes = purged(queued.writes, d.writeList.size(), source_ == kFromWriteQueue);
    const quint32 onceReads =
        purged(queued.onceReads, d.onceList.size(), source_ == kFromOnceQueue);
    if (writes)
        stats_.add(PurgedWrites, writes);
    if (onceReads)
        stats_.add(PurgedOnceReads, onceReads);
    publish(code, code, ci);
}

#endif

} // namespace diag
