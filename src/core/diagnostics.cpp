/*
 * Turns a failed reply into counts in the statistics, then publishes it. Retried and dropped
 * replies share countFailure and differ in their own counter and in the second code passed to
 * publish.
 */
#include "core/diagnostics.h"

namespace diag
{

#ifndef TARVIK_BENCH_WITHOUT_DIAGNOSTICS

namespace
{

// The failure counter of a failed reply's code (core/outcomes.h).
bool failureCounter(int code, Counter &counter)
{
    switch (outcomes::failureOf(code)) {
    case outcomes::Rejected:
        counter = Rejected;
        return true;
    case outcomes::NoReply:
        counter = NoReply;
        return true;
    case outcomes::WrongLength:
        counter = WrongLength;
        return true;
    default:
        return false;
    }
}

void countFailure(StationStats &s, int code)
{
    Counter counter;
    // A code without a counter of its own still lengthens the run of failures; counter is unset
    // then and must not be used.
    if (failureCounter(code, counter))
        s.add(counter);
    s.replyFailed();
}

} // namespace

void ReplyTrace::retried(int code, const COM_INFO &ci)
{
    countFailure(stats_, code);
    stats_.add(Retries);
    publish(code, 0, ci);
}

void ReplyTrace::dropped(int code, const COM_INFO &ci, const outcomes::Purged &purged)
{
    countFailure(stats_, code);
    stats_.add(DroppedExchanges);
    // Tested before the cast, as a negative count would become a huge unsigned one.
    if (purged.writes > 0)
        stats_.add(PurgedWrites, quint32(purged.writes));
    if (purged.onceReads > 0)
        stats_.add(PurgedOnceReads, quint32(purged.onceReads));
    publish(code, code, ci);
}

#endif

} // namespace diag
