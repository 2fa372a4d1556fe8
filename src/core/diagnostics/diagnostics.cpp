/*
 * Records the verdict on a failed reply, whether its frame is sent again or its exchange is
 * dropped. Both endings count the failure for the station, complete the journal entry that the
 * ReplyTrace constructor began, and publish it last, when its fields are final.
 */
#include "core/diagnostics/diagnostics.h"

namespace diag
{

#ifndef TARVIK_BENCH_WITHOUT_DIAGNOSTICS

namespace
{

// The failure counter of a failed reply's code (core/exchange/outcomes.h).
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

// A code without a counter of its own still extends the run of failures.
void countFailure(StationStats &s, int code)
{
    Counter counter;
    if (failureCounter(code, counter))
        s.add(counter);
    s.replyFailed();
}

} // namespace

void ReplyTrace::retried(StationStats &stats, JournalWriter journal, int code, const COM_INFO &ci)
{
    countFailure(stats, code);
    stats.add(Retries);
    // The constructor stored the retry count before this failure was handled, so the entry takes
    // the new one here.
    putPairSecond(journal.slot(), JournalPair::RetryLimit, quint32(ci.retryCount)); // gone up
    publish(journal, quint32(code) | kRetriedMark); // its result: retried
}

void ReplyTrace::dropped(StationStats &stats, JournalWriter journal, int code, const COM_INFO &ci,
                         const outcomes::Purged &purged)
{
    countFailure(stats, code);
    stats.add(DroppedExchanges);
    if (purged.writes > 0)
        stats.add(PurgedWrites, quint32(purged.writes));
    if (purged.onceReads > 0)
        stats.add(PurgedOnceReads, quint32(purged.onceReads));
    putPairSecond(journal.slot(), JournalPair::RetryLimit, quint32(ci.retryCount)); // back to 0
    publish(journal, quint32(code));
}

#endif

} // namespace diag
