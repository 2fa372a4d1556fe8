// What the exchange loop tells the link diagnostics: the statistics per
// station and the exchange journal (tarvik_diagnostics.h). The scheduler and
// the reply processing call these hooks on the exchange thread. A judged
// reply costs one journal entry (its fields and the kept bytes stored into a
// ring slot) and a few counter updates, all plain loads and stores on the
// usual targets; the paths of good replies are inline.
#ifndef TARVIK_CORE_DIAGNOSTICS_H
#define TARVIK_CORE_DIAGNOSTICS_H

#include "core/diag_journal.h"
#include "core/diag_stats.h"
#include "core/outcomes.h"
#include "core/tarvik.h"
#include "tarvik_diagnostics.h"

#include <atomic>
#include <cstddef>

namespace diag
{

// Number of the exchange in progress; written by the exchange thread only.
extern std::atomic<quint32> exchangeNumber;

#ifdef TARVIK_BENCH_WITHOUT_DIAGNOSTICS
// A benchmark-only build (CMake option TARVIK_BENCH_WITHOUT_DIAGNOSTICS,
// refused together with the tests): the hooks do nothing, so that
// scripts/bench can tell what the journal and the statistics add to an
// exchange. Never a build to ship.
inline void exchangeQueued() {}
inline void requestWithoutFrame(const RW_VAR &) {}
class ReplyTrace
{
  public:
    ReplyTrace(const Tarvik &, const COM_INFO &, const QByteArray *, int) {}
    void goesOn(int, const COM_INFO &) {}
    void retried(int, const COM_INFO &) {}
    void ended(int, const COM_INFO &, const outcomes::Purged &) {}
};
#else

// ComCommunication queued the frames of a new exchange.
inline void exchangeQueued()
{
    exchangeNumber.store(exchangeNumber.load(std::memory_order_relaxed) + 1,
                         std::memory_order_relaxed);
}

// ComCommunication set request aside because it yielded no frame.
inline void requestWithoutFrame(const RW_VAR &request)
{
    stationStats(request.station).add(Unbuildable);
}

// One DataCom call that judges a reply: made before the head frame can be
// removed, it writes the journal entry of the call (the frame and the reply
// included), then exactly one of the three endings records the verdict and
// publishes the entry.
class ReplyTrace
{
  public:
    ReplyTrace(const Tarvik &d, const COM_INFO &ci, const QByteArray *reply, int length)
        : stats_(stationStats(d.sendQueue.first().var.station)), source_(d.source)
    {
        const Protocol &head = d.sendQueue.first();
        const RW_VAR &v = head.var;
        JournalSlot *const e = journal_.begin();
        putField(e, offsetof(JOURNAL_ENTRY, exchange),
                 exchangeNumber.load(std::memory_order_relaxed));
        putField(e, offsetof(JOURNAL_ENTRY, source), source_);
        putField(e, offsetof(JOURNAL_ENTRY, frameIndex), ci.frameIndex);
        putField(e, offsetof(JOURNAL_ENTRY, frameTotal), ci.frameTotal);
        putField(e, offsetof(JOURNAL_ENTRY, station), v.station);
        putField(e, offsetof(JOURNAL_ENTRY, areaType), v.areaType);
        putField(e, offsetof(JOURNAL_ENTRY, address), v.address);
        putField(e, offsetof(JOURNAL_ENTRY, count), v.count);
        putField(e, offsetof(JOURNAL_ENTRY, rwFlag), v.rwFlag);
        putField(e, offsetof(JOURNAL_ENTRY, nodeId), v.nodeId);
        putField(e, offsetof(JOURNAL_ENTRY, ownerKind), v.ownerKind);
        putField(e, offsetof(JOURNAL_ENTRY, ownerId), v.ownerId);
        putField(e, offsetof(JOURNAL_ENTRY, retryLimit), ci.retryLimit);
        putField(e, offsetof(JOURNAL_ENTRY, replyLen), head.replyLen);
        putField(e, offsetof(JOURNAL_ENTRY, sentLength), head.sendLen);
        putBytes(e->sent, head.frame.constData(), head.frame.size(), head.sendLen);
        // A null reply is judged as nothing received.
        const int replyLength = reply ? length : 0;
        putField(e, offsetof(JOURNAL_ENTRY, replyLength), replyLength);
        if (replyLength > 0)
            putBytes(e->reply, reply->constData(), reply->size(), replyLength);
    }

    // Good reply; the exchange has further frames.
    void goesOn(int code, const COM_INFO &ci)
    {
        stats_.add(GoodReplies);
        stats_.replyGood();
        publish(code, code, ci);
    }

    // Failed reply; the same frame will be sent again.
    void retried(int code, const COM_INFO &ci);

    // The exchange ended, good or dropped, and DataCom has moved on in the
    // lists (and, after a drop, purged from them what purged counts).
    void ended(int code, const COM_INFO &ci, const outcomes::Purged &purged)
    {
        if (!outcomes::isGood(code)) {
            dropped(code, ci, purged);
            return;
        }
        stats_.add(GoodReplies);
        stats_.add(GoodExchanges);
        stats_.replyGood();
        publish(code, code, ci);
    }

  private:
    void dropped(int code, const COM_INFO &ci, const outcomes::Purged &purged);

    void publish(int code, int result, const COM_INFO &ci)
    {
        JournalSlot *const e = journal_.slot();
        putField(e, offsetof(JOURNAL_ENTRY, code), code);
        putField(e, offsetof(JOURNAL_ENTRY, result), result);
        putField(e, offsetof(JOURNAL_ENTRY, retryCount), ci.retryCount);
        journal_.publish();
    }

    JournalWriter journal_;
    StationStats &stats_; // of the station the frame serves
    int source_;
};

#endif // TARVIK_BENCH_WITHOUT_DIAGNOSTICS

} // namespace diag

#endif
