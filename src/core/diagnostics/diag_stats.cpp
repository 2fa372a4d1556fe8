/*
 * Keeps each station's reply times and turns its running counters into the figures a host reads.
 * Reported times go into atomics, and a read gathers these and the counters into a full
 * LINK_STATS, of which the host gets the prefix its own record holds. A reset leaves the counters
 * running and moves their zero, while the time figures are really cleared. The extern "C"
 * functions pass the global PLC_driver to their entry counterparts, which do the work on any
 * instance.
 */
#include "core/diagnostics/diag_stats.h"

#include "core/diagnostics/diag_record.h"
#include "core/instance/entry_work.h"
#include "core/instance/tarvik.h"

namespace diag
{

static_assert((sizeof(StationStats) & (sizeof(StationStats) - 1)) == 0,
              "a station's record is a shift of its number away");

static_assert(sizeof(LINK_STATS) == 19 * 4, "LINK_STATS is 32-bit words, the same on every target");

void StationStats::replyTime(quint32 time)
{
    timeLast_.store(time, std::memory_order_relaxed);
    // Compare-and-swap, so that a reset in between is not undone.
    quint32 seen = load(timeMin_);
    // A failed exchange loads the current minimum into seen, so the loop ends as soon as another
    // thread has stored a time as low.
    while (time < seen && !timeMin_.compare_exchange_weak(seen, time, std::memory_order_relaxed))
        ;
    seen = load(timeMax_);
    while (time > seen && !timeMax_.compare_exchange_weak(seen, time, std::memory_order_relaxed))
        ;
    timeSum_.fetch_add(time, std::memory_order_relaxed);
    // Last, with release: a reader that sees the count sees the figures.
    timeCount_.fetch_add(1, std::memory_order_release);
}

void StationStats::reset()
{
    // Release, paired with the reader's acquire: a reader that sees the new
    // zero sees the counter at least at that value, never below it.
    for (int c = 0; c < kCounterCount; ++c)
        zero_[c].store(load(counters_[c]), std::memory_order_release);
    timeCount_.store(0, std::memory_order_relaxed);
    timeSum_.store(0, std::memory_order_relaxed);
    timeLast_.store(0, std::memory_order_relaxed);
    timeMin_.store(kNoTime, std::memory_order_relaxed);
    timeMax_.store(0, std::memory_order_relaxed);
}

void StationStats::read(LINK_STATS &out) const
{
    const auto count = [this](Counter c) {
        // The zero is loaded before the counter: the other way round, a reset and further counts
        // in between could put the zero above the counter, and the difference would wrap to a huge
        // number.
        const quint32 zero = zero_[c].load(std::memory_order_acquire);
        // Unsigned subtraction survives a wrap: zero 4294967295 and counter 2 give 3.
        return load(counters_[c]) - zero;
    };
    out.goodReplies = count(GoodRepliesGoingOn) + count(GoodExchanges);
    out.goodExchanges = count(GoodExchanges);
    out.noReply = count(NoReply);
    out.wrongLength = count(WrongLength);
    out.rejected = count(Rejected);
    out.retries = count(Retries);
    out.droppedExchanges = count(DroppedExchanges);
    out.purgedWrites = count(PurgedWrites);
    out.purgedOnceReads = count(PurgedOnceReads);
    out.unbuildable = count(Unbuildable);
    out.consecutiveFailures = failureRun();

    const quint32 times = timeCount_.load(std::memory_order_acquire);
    const quint64 sum = timeSum_.load(std::memory_order_relaxed);
    out.replyTimeCount = times;
    out.replyTimeLast = load(timeLast_);
    out.replyTimeMin = times == 0 ? 0 : load(timeMin_);
    out.replyTimeMax = load(timeMax_);
    out.replyTimeSumLow = quint32(sum);
    out.replyTimeSumHigh = quint32(sum >> 32);
    out.replyTimeMean = times == 0 ? 0 : quint32(sum / times);
}

} // namespace diag

namespace entry
{

int linkStats(Tarvik &d, int station, LINK_STATS *stats)
{
    if (!stats)
        return 0;
    // A host size of 50 gives 48, the size field and eleven figures; a size below 4 gives 0, and
    // nothing is written.
    const quint32 filled = diag::filledSize(diag::hostSize(stats), sizeof(LINK_STATS));
    if (filled == 0)
        return 0;
    LINK_STATS full;
    // Leaves full.size unset; copyPrefix then overwrites that field in the host's record with
    // filled.
    d.linkStats.of(station).read(full);
    diag::copyPrefix(full, stats, filled);
    return int(filled);
}

void resetLinkStats(Tarvik &d)
{
    d.linkStats.resetAll();
}

void reportReplyTime(Tarvik &d, int station, uint32_t time)
{
    d.linkStats.of(station).replyTime(time);
}

} // namespace entry

extern "C" int GetLinkStats(int station, LINK_STATS *stats)
{
    return entry::linkStats(PLC_driver, station, stats);
}

extern "C" void ResetLinkStats(void)
{
    entry::resetLinkStats(PLC_driver);
}

extern "C" void ReportReplyTime(int station, uint32_t time)
{
    entry::reportReplyTime(PLC_driver, station, time);
}
