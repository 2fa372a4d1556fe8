// What the exchange loop tells the link diagnostics: the statistics per
// station and the exchange journal (tarvik_diagnostics.h). The scheduler and
// the reply processing call these hooks on the exchange thread. A judged
// reply costs one journal entry (its fields and the kept bytes stored into a
// ring slot) and a few counter updates, all plain loads and stores on the
// usual targets; the paths of good replies are inline.
#ifndef TARVIK_CORE_DIAGNOSTICS_H
#define TARVIK_CORE_DIAGNOSTICS_H

#include "core/diagnostics/diag_journal.h"
#include "core/diagnostics/diag_stats.h"
#include "core/exchange/outcomes.h"
#include "core/instance/tarvik.h"
#include "tarvik_diagnostics.h"

#include <atomic>
#include <cstddef>

namespace diag
{

#ifdef TARVIK_BENCH_WITHOUT_DIAGNOSTICS
// A benchmark-only build (CMake option TARVIK_BENCH_WITHOUT_DIAGNOSTICS,
// refused together with the tests): the hooks do nothing, so that
// scripts/bench can tell what the journal and the statistics add to an
// exchange. Never a build to ship.
inline void exchangeQueued(Tarvik &) {}
inline void requestWithoutFrame(Tarvik &, const RW_VAR &) {}
inline void requestsWithoutFrame(Tarvik &, int, quint32) {}
class ReplyTrace
{
  public:
    ReplyTrace(Tarvik &, const Protocol &, const COM_INFO &, const QByteArray *, int) {}
    void goesOn(int, const COM_INFO &) {}
    void retried(int, const COM_INFO &) {}
    void ended(int, const COM_INFO &, const outcomes::Purged &) {}
};
#else

// ComCommunication queued the frames of a new exchange. The exchange
// number (JournalRing::exchange) is written by the exchange thread only.
inline void exchangeQueued(Tarvik &d)
{
    std::atomic<quint32> &exchange = d.journal.exchange;
    exchange.store(exchange.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
}

// ComCommunication set request aside because it yielded no frame.
inline void requestWithoutFrame(Tarvik &d, const RW_VAR &request)
{
    d.linkStats.of(request.station).add(Unbuildable);
}

// As many requests of station as n set aside, each counted as if met alone.
inline void requestsWithoutFrame(Tarvik &d, int station, quint32 n)
{
    d.linkStats.of(station).add(Unbuildable, n);
}

// One DataCom call that judges a reply: made before the head frame can be
// removed, it writes the journal entry of the call (head, the frame the
// reply answers, and the reply included), then exactly one of the three
// endings records the verdict and publishes the entry.
class ReplyTrace
{
    // The pairs copied from the records as they lie.
    static_assert(sideBySide(offsetof(Protocol, sendLen), offsetof(Protocol, replyLen)) &&
                      sideBySide(offsetof(RW_VAR, ownerKind), offsetof(RW_VAR, ownerId)) &&
                      sideBySide(offsetof(RW_VAR, rwFlag), offsetof(RW_VAR, relayMode)) &&
                      sideBySide(offsetof(RW_VAR, nodeId), offsetof(RW_VAR, result)) &&
                      sideBySide(offsetof(RW_VAR, areaType), offsetof(RW_VAR, address)) &&
                      sideBySide(offsetof(RW_VAR, station), offsetof(RW_VAR, count)) &&
                      sideBySide(offsetof(COM_INFO, frameTotal), offsetof(COM_INFO, frameIndex)) &&
                      sideBySide(offsetof(COM_INFO, retryLimit), offsetof(COM_INFO, retryCount)),
                  "the journal copies these fields in pairs");

  public:
    ReplyTrace(Tarvik &d, const Protocol &head, const COM_INFO &ci, const QByteArray *reply,
               int length)
        : journal_(d.journal), stats_(d.linkStats.of(head.var.station))
    {
        const RW_VAR &v = head.var;
        JournalSlot *const e = journal_.begin();
        // A null reply is judged as nothing received.
        const int replyLength = reply ? length : 0;
        putValue(e, JournalValue::Sequence, sequenceMark(journal_.sequence()));
        putValue(e, JournalValue::Exchange, d.journal.exchange.load(std::memory_order_relaxed));
        putValue(e, JournalValue::Source, quint32(d.source));
        putValue(e, JournalValue::ReplyLength, quint32(replyLength));
        putPair(e, JournalPair::SentReplyLen, &head.sendLen);
        putPair(e, JournalPair::Owner, &v.ownerKind);
        putPair(e, JournalPair::RwFlag, &v.rwFlag);
        putPair(e, JournalPair::NodeId, &v.nodeId);
        putPair(e, JournalPair::AreaAddress, &v.areaType);
        putPair(e, JournalPair::StationCount, &v.station);
        putPair(e, JournalPair::Frames, &ci.frameTotal);
        // With the retry count as the call leaves it: a good reply leaves
        // it as it is, and the endings of a failed one store it again.
        putPair(e, JournalPair::RetryLimit, &ci.retryLimit);
        putFrameBytes(e->sent, head.frame.constData(), head.frame.size(), head.sendLen);
        if (replyLength > 0)
            putReplyBytes(e->reply, reply->constData(), reply->size(), replyLength);
    }

    // Good reply; the exchange has further frames.
    void goesOn(int code, const COM_INFO &)
    {
        stats_.add(GoodRepliesGoingOn); // which ends the run of failures
        publish(journal_, code, code);
    }

    // Failed reply; the same frame will be sent again.
    void retried(int code, const COM_INFO &ci) { retried(stats_, journal_, code, ci); }

    // The exchange ended, good or dropped, and DataCom has moved on in the
    // lists (and, after a drop, purged from them what purged counts).
    void ended(int code, const COM_INFO &ci, const outcomes::Purged &purged)
    {
        if (!outcomes::isGood(code)) {
            dropped(stats_, journal_, code, ci, purged);
            return;
        }
        stats_.add(GoodExchanges); // and with it a good reply, which ends the run of failures
        publish(journal_, code, code);
    }

  private:
    // The endings of failed replies, out of line, take what they need by
    // value: a call given the trace itself would make it live in memory,
    // and every path would store its fields there and load them back.
    static void retried(StationStats &stats, JournalWriter journal, int code, const COM_INFO &ci);
    static void dropped(StationStats &stats, JournalWriter journal, int code, const COM_INFO &ci,
                        const outcomes::Purged &purged);

    static void publish(JournalWriter journal, int code, int result)
    {
        JournalSlot *const e = journal.slot();
        putValue(e, JournalValue::Code, quint32(code));
        putValue(e, JournalValue::Result, quint32(result));
        journal.publish();
    }

    JournalWriter journal_;
    StationStats &stats_; // of the station the frame serves
};

#endif // TARVIK_BENCH_WITHOUT_DIAGNOSTICS

} // namespace diag

#endif
