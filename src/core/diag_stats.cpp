/*
 * Keeps link counters and reply times in a static table of atomics, one slot a station, and hands
 * them to the host. Reports update a slot without a lock, and a read loads its fields one by one,
 * so a copy taken during updates can mix older and newer figures. The reply time count is stored
 * last and loaded first, which ties the other time figures to it.
 */
#include "core/diag_stats.h"

#include "core/diag_record.h"

namespace diag
{
namespace
{

static_assert(sizeof(LINK_STATS) == 19 * 4, "LINK_STATS is 32-bit words, the same on every target");

constexpr int kStations = 256; // stations 0..255 have their own slot
constexpr int kOtherSlot = kStations;

// Constant-initialised: usable before and after every static constructor.
StationStats gStations[kStations + 1];

quint32 load(const std::atomic<quint32> &a)
{
    return a.load(std::memory_order_relaxed);
}

} // namespace

StationStats &stationStats(int station)
{
    // Stations 0 and 255 get slots 0 and 255; -1 and 256 both get slot 256, so no number reaches
    // outside the table.
    return gStations[station >= 0 && station < kStations ? station : kOtherSlot];
}

void StationStats::replyTime(quint32 time)
{
    timeLast_.store(time, std::memory_order_relaxed);
    // Compare-and-swap, so that a reset in between is not undone.
    quint32 seen = load(timeMin_);
    // A failed exchange reloads seen: with a minimum of 40 and a time of 30, another thread
    // storing 25 first ends the loop and 25 stays.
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
    for (std::atomic<quint32> &c : counters_)
        c.store(0, std::memory_order_relaxed);
    timeCount_.store(0, std::memory_order_relaxed);
    timeSum_.store(0, std::memory_order_relaxed);
    timeLast_.store(0, std::memory_order_relaxed);
    // The largest value, so that the next time reported becomes the minimum; a 0 here could never
    // be undercut.
    timeMin_.store(kNoTime, std::memory_order_relaxed);
    timeMax_.store(0, std::memory_order_relaxed);
}

void StationStats::read(LINK_STATS &out) const
{
    out.goodReplies = load(counters_[GoodReplies]);
    out.goodExchanges = load(counters_[GoodExchanges]);
    out.noReply = load(counters_[NoReply]);
    out.wrongLength = load(counters_[WrongLength]);
    out.rejected = load(counters_[Rejected]);
    out.retries = load(counters_[Retries]);
    out.droppedExchanges = load(counters_[DroppedExchanges]);
    out.purgedWrites = load(counters_[PurgedWrites]);
    out.purgedOnceReads = load(counters_[PurgedOnceReads]);
    out.unbuildable = load(counters_[Unbuildable]);
    out.consecutiveFailures = load(consecutiveFailures_);

    const quint32 count = timeCount_.load(std::memory_order_acquire);
    const quint64 sum = timeSum_.load(std::memory_order_relaxed);
    out.replyTimeCount = count;
    out.replyTimeLast = load(timeLast_);
    // Without a report the minimum still holds kNoTime, which the host gets as 0.
    out.replyTimeMin = count == 0 ? 0 : load(timeMin_);
    out.replyTimeMax = load(timeMax_);
    out.replyTimeSumLow = quint32(sum);
    out.replyTimeSumHigh = quint32(sum >> 32);
    // Whole division, rounded down: times 10 and 15 give 25 / 2 = 12. A count of 0 must not reach
    // it.
    out.replyTimeMean = count == 0 ? 0 : quint32(sum / count);
}

} // namespace diag

extern "C" int GetLinkStats(int station, LINK_STATS *stats)
{
    if (!stats)
        return 0;
    const quint32 filled = diag::filledSize(diag::hostSize(stats), sizeof(LINK_STATS));
    if (filled == 0)
        return 0;
    LINK_STATS full;
    diag::stationStats(station).read(full);
    diag::copyPrefix(full, stats, filled);
    return int(filled);
}

extern "C" void ResetLinkStats(void)
{
    for (diag::StationStats &s : diag::gStations)
        s.reset();
}

extern "C" void ReportReplyTime(int station, uint32_t time)
{
    diag::stationStats(station).replyTime(time);
}
