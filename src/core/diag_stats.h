// Link statistics per station: a fixed table for stations 0 to 255 and one
// slot shared by every other station number.
//
// The exchange thread counts with relaxed atomic operations; the host reads
// the table from any thread (GetLinkStats) and resets it (ResetLinkStats).
#ifndef TARVIK_CORE_DIAG_STATS_H
#define TARVIK_CORE_DIAG_STATS_H

#include "tarvik_diagnostics.h"

#include <QtCore/QtGlobal>

#include <atomic>

namespace diag
{

enum Counter {
    GoodReplies,
    GoodExchanges,
    NoReply,
    WrongLength,
    Rejected,
    Retries,
    DroppedExchanges,
    PurgedWrites,
    PurgedOnceReads,
    Unbuildable,
    kCounterCount
};

class StationStats
{
  public:
    void add(Counter c, quint32 n = 1) { counters_[c].fetch_add(n, std::memory_order_relaxed); }

    // A good reply ends a run of failures; a failed one extends it.
    void replyGood() { consecutiveFailures_.store(0, std::memory_order_relaxed); }
    void replyFailed() { consecutiveFailures_.fetch_add(1, std::memory_order_relaxed); }

    void replyTime(quint32 time);

    // Counters and reply time figures back to 0; the run of failures stays.
    void reset();

    // Fills every field of out but size.
    void read(LINK_STATS &out) const;

  private:
    static constexpr quint32 kNoTime = 0xFFFFFFFFu; // replyTimeMin before the first report

    std::atomic<quint32> counters_[kCounterCount] = {};
    std::atomic<quint32> consecutiveFailures_{0};
    std::atomic<quint32> timeCount_{0};
    std::atomic<quint32> timeLast_{0};
    std::atomic<quint32> timeMin_{kNoTime};
    std::atomic<quint32> timeMax_{0};
    std::atomic<quint64> timeSum_{0};
};

// The statistics of station: its own for 0 to 255, the shared slot otherwise.
StationStats &stationStats(int station);

} // namespace diag

#endif
