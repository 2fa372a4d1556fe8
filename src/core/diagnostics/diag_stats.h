// Link statistics per station: a fixed table for stations 0 to 255 and one
// slot shared by every other station number.
//
// The exchange thread counts with relaxed atomic loads and stores; the host
// reads the table from any thread (GetLinkStats) and resets it
// (ResetLinkStats).
#ifndef TARVIK_CORE_DIAG_STATS_H
#define TARVIK_CORE_DIAG_STATS_H

#include "tarvik_diagnostics.h"

#include <QtCore/QtGlobal>

#include <atomic>
#include <new>
#include <type_traits>

namespace diag
{

// A good reply ends its exchange or has frames follow it, so the good
// replies are counted as those two kinds: the good reply that ends an
// exchange costs one count, GoodExchanges, and readers report GoodReplies
// as the sum (modulo 2^32, as every count).
enum Counter {
    GoodRepliesGoingOn, // good replies with frames of their exchange left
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

// The counters of one station. Only the exchange thread counts (add,
// replyFailed), so a count is a plain load and store, with no
// locked instruction; a reset from another thread does not touch the
// counters but records their values as the new zero, and readers report the
// difference (modulo 2^32, so wrapping counters stay right).
//
// Aligned to 64 bytes, which makes its size a power of two (128 bytes): a
// station's record is then a shift of its number away.
class alignas(64) StationStats
{
  public:
    void add(Counter c, quint32 n = 1) { bump(counters_[c], n); }

    // A failed reply extends the run of failures, or starts a new one when
    // a good reply has come since the run's last failure. A good reply
    // stores nothing for the run: each failure records the good replies
    // counted so far, and the run has ended once that count has moved on.
    // (Exactly 2^32 good replies after a failure read as no good reply at
    // all, until the next one.)
    void replyFailed()
    {
        const quint32 good = goodRepliesSoFar();
        const quint32 run =
            runGood_.load(std::memory_order_relaxed) == good ? load(consecutiveFailures_) + 1 : 1;
        consecutiveFailures_.store(run, std::memory_order_relaxed);
        // Release, paired with failureRun's acquire: a reader that sees this
        // failure's count of good replies sees its run too.
        runGood_.store(good, std::memory_order_release);
    }

    // Any thread.
    void replyTime(quint32 time);

    // Counters and reply time figures back to 0; the run of failures stays.
    void reset();

    // Every figure back to its value at load, the run of failures included
    // (a reset of the instance): no other thread may use the record
    // meanwhile.
    void clear()
    {
        // The record holds only atomics of integers, so its destructor does
        // nothing and a new record may take its place: the compiler then
        // stores the initial values as plain data.
        this->~StationStats();
        new (this) StationStats;
    }

    // Fills every field of out but size.
    void read(LINK_STATS &out) const;

  private:
    static constexpr quint32 kNoTime = 0xFFFFFFFFu; // replyTimeMin before the first report

    static quint32 load(const std::atomic<quint32> &a) { return a.load(std::memory_order_relaxed); }
    static void bump(std::atomic<quint32> &a, quint32 n)
    {
        a.store(load(a) + n, std::memory_order_relaxed);
    }

    // Good replies since the start, reset or not (modulo 2^32).
    quint32 goodRepliesSoFar() const
    {
        return load(counters_[GoodRepliesGoingOn]) + load(counters_[GoodExchanges]);
    }

    // The failed replies since the last good one.
    quint32 failureRun() const
    {
        const quint32 good = runGood_.load(std::memory_order_acquire);
        const quint32 run = load(consecutiveFailures_);
        return good == goodRepliesSoFar() ? run : 0;
    }

    std::atomic<quint32> counters_[kCounterCount] = {};
    std::atomic<quint32> zero_[kCounterCount] = {}; // counter values at the last reset
    std::atomic<quint32> consecutiveFailures_{0};   // the run, while runGood_ is current
    std::atomic<quint32> runGood_{0};               // good replies at the run's last failure
    std::atomic<quint32> timeCount_{0};
    std::atomic<quint32> timeLast_{0};
    std::atomic<quint32> timeMin_{kNoTime};
    std::atomic<quint32> timeMax_{0};
    std::atomic<quint64> timeSum_{0};
};

static_assert(std::is_trivially_destructible<StationStats>::value,
              "clear() puts a new record in the place of the old one");

constexpr int kStationSlots = 256; // stations 0..255; one more slot for the others

// The statistics of every station, a member of the instance
// (Tarvik::linkStats).
class LinkStats
{
  public:
    // The statistics of station: its own for 0 to 255, the shared slot
    // otherwise.
    StationStats &of(int station) { return stations_[slotOf(station)]; }
    const StationStats &of(int station) const { return stations_[slotOf(station)]; }

    // ResetLinkStats: every station's reset(), from any thread.
    void resetAll()
    {
        for (StationStats &s : stations_)
            s.reset();
    }

    // Every station's clear(): no other thread may use the table meanwhile.
    void clear()
    {
        for (StationStats &s : stations_)
            s.clear();
    }

  private:
    // One unsigned compare: a negative station is a large unsigned one.
    static unsigned slotOf(int station)
    {
        const unsigned s = unsigned(station);
        return s < unsigned(kStationSlots) ? s : unsigned(kStationSlots);
    }

    StationStats stations_[kStationSlots + 1];
};

} // namespace diag

#endif
