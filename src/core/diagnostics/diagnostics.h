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
    // The pairs copied from the records as they lie, and the blocks of two
    // pairs the constructor stores.
    static_assert(sideBySide(offsetof(RW_VAR, relayMode), offsetof(RW_VAR, nodeId)) &&
                      sideBySide(offsetof(RW_VAR, address), offsetof(RW_VAR, station)) &&
                      int(JournalPair::Owner) == int(JournalPair::SentReplyLen) + 1 &&
                      int(JournalPair::NodeId) == int(JournalPair::RwFlag) + 1 &&
                      int(JournalPair::StationCount) == int(JournalPair::AreaAddress) + 1 &&
                      int(JournalPair::RetryLimit) == int(JournalPair::Frames) + 1 &&
                      int(JournalPair::SentReplyLen) % 2 == 0 &&
                      int(JournalPair::RwFlag) % 2 == 0 && int(JournalPair::AreaAddress) % 2 == 0 &&
                      int(JournalPair::Frames) % 2 == 0,
                  "the journal stores these pairs two at a time");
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
        JournalSlot *const e = journal_.begin();
        // A null reply is judged as nothing received.
        const int replyLength = reply ? length : 0;
        putFields(e, sequenceMark(journal_.sequence()),
                  journal_.ring().exchange.load(std::memory_order_relaxed), quint32(d.source),
                  quint32(replyLength), head, ci);
        putFrameBytes(e->sent, head.frame.constData(), head.frame.size(), head.sendLen);
        if (replyLength > 0)
            putReplyBytes(e->reply, reply->constData(), reply->size(), replyLength);
    }

    // Good reply; the exchange has further frames.
    void goesOn(int code, const COM_INFO &)
    {
        stats_.add(GoodRepliesGoingOn); // which ends the run of failures
        publish(journal_, quint32(code));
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
        publish(journal_, quint32(code));
    }

  private:
    // The four values the constructor computes, then the pairs, two at a
    // time, from where they lie: those of RW_VAR from rwFlag to count side
    // by side, the others from two places each. The retry count as the
    // call leaves it: a good reply leaves it as it is, and the endings of a
    // failed one store it again.
    static void putFields(JournalSlot *e, quint32 mark, quint32 exchange, quint32 source,
                          quint32 replyLength, const Protocol &head, const COM_INFO &ci)
    {
        const RW_VAR &v = head.var;
#if defined(TARVIK_JOURNAL_ARM_MULTIPLE)
        // The values from four registers by two doubleword stores, each
        // block of pairs by two doubleword loads and a store-multiple.
        static_assert(offsetof(JournalSlot, pairs) == 0 &&
                          offsetof(JournalSlot, values) == sizeof(JournalSlot::pairs) &&
                          int(JournalValue::Sequence) == 0 && int(JournalValue::Exchange) == 1 &&
                          int(JournalValue::Source) == 2 && int(JournalValue::ReplyLength) == 3 &&
                          int(JournalPair::SentReplyLen) == 0 && int(JournalPair::RwFlag) == 2 &&
                          int(JournalPair::AreaAddress) == 4 && int(JournalPair::Frames) == 6,
                      "the order the stores below take");
        register quint32 r0 asm("r0") = mark;
        register quint32 r1 asm("r1") = exchange;
        register quint32 r2 asm("r2") = source;
        register quint32 r3 asm("r3") = replyLength;
        JournalSlot *to = e;
        asm volatile(
            "strd r0, r1, [%[to], %[values]]\n\t"
            "strd r2, r3, [%[to], %[values8]]\n\t"
            "ldrd r0, r1, [%[head], %[sendLen]]\n\t"
            "ldrd r2, r3, [%[head], %[ownerKind]]\n\t"
            "stm %[to]!, {r0, r1, r2, r3}\n\t"
            "ldrd r0, r1, [%[head], %[rwFlag]]\n\t"
            "ldrd r2, r3, [%[head], %[nodeId]]\n\t"
            "stm %[to]!, {r0, r1, r2, r3}\n\t"
            "ldrd r0, r1, [%[head], %[areaType]]\n\t"
            "ldrd r2, r3, [%[head], %[station]]\n\t"
            "stm %[to]!, {r0, r1, r2, r3}\n\t"
            "ldrd r0, r1, [%[ci], %[frameTotal]]\n\t"
            "ldrd r2, r3, [%[ci], %[retryLimit]]\n\t"
            "stm %[to]!, {r0, r1, r2, r3}"
            : [to] "+r"(to), "+r"(r0), "+r"(r1), "+r"(r2), "+r"(r3),
              "=m"(*reinterpret_cast<Bytes<offsetof(JournalSlot, values) + 16> *>(e))
            : [head] "r"(&head), [ci] "r"(&ci), [values] "I"(offsetof(JournalSlot, values)),
              [values8] "I"(offsetof(JournalSlot, values) + 8),
              [sendLen] "I"(offsetof(Protocol, sendLen)),
              [ownerKind] "I"(offsetof(Protocol, var) + offsetof(RW_VAR, ownerKind)),
              [rwFlag] "I"(offsetof(Protocol, var) + offsetof(RW_VAR, rwFlag)),
              [nodeId] "I"(offsetof(Protocol, var) + offsetof(RW_VAR, nodeId)),
              [areaType] "I"(offsetof(Protocol, var) + offsetof(RW_VAR, areaType)),
              [station] "I"(offsetof(Protocol, var) + offsetof(RW_VAR, station)),
              [frameTotal] "I"(offsetof(COM_INFO, frameTotal)),
              [retryLimit] "I"(offsetof(COM_INFO, retryLimit)), "m"(head), "m"(ci));
        (void)v;
#else
        putValue(e, JournalValue::Sequence, mark);
        putValue(e, JournalValue::Exchange, exchange);
        putValue(e, JournalValue::Source, source);
        putValue(e, JournalValue::ReplyLength, replyLength);
        putBlock(pairsAt(e, JournalPair::SentReplyLen), &head.sendLen, &v.ownerKind);
        putBlock(pairsAt(e, JournalPair::RwFlag), &v.rwFlag);
        putBlock(pairsAt(e, JournalPair::AreaAddress), &v.areaType);
        putBlock(pairsAt(e, JournalPair::Frames), &ci.frameTotal, &ci.retryLimit);
#endif
    }

    // The endings of failed replies, out of line, take what they need by
    // value: a call given the trace itself would make it live in memory,
    // and every path would store its fields there and load them back.
    static void retried(StationStats &stats, JournalWriter journal, int code, const COM_INFO &ci);
    static void dropped(StationStats &stats, JournalWriter journal, int code, const COM_INFO &ci,
                        const outcomes::Purged &purged);

    // The code's word (with kRetriedMark for a retried reply) and the
    // entry made the newest.
    static void publish(JournalWriter journal, quint32 codeWord)
    {
        putValue(journal.slot(), JournalValue::Code, codeWord);
        journal.publish();
    }

    JournalWriter journal_;
    StationStats &stats_; // of the station the frame serves
};

#endif // TARVIK_BENCH_WITHOUT_DIAGNOSTICS

} // namespace diag

#endif
