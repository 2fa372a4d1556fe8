// What the exchange loop tells the link diagnostics: the statistics per
// station and the exchange journal (tarvik_diagnostics.h). The scheduler and
// the reply processing call these hooks on the exchange thread; each costs a
// few relaxed atomic operations and, for a judged reply, one journal entry.
#ifndef TARVIK_CORE_DIAGNOSTICS_H
#define TARVIK_CORE_DIAGNOSTICS_H

#include "core/tarvik.h"
#include "tarvik_diagnostics.h"

namespace diag
{

// ComCommunication queued the frames of a new exchange.
void exchangeQueued();

// ComCommunication set request aside because it yielded no frame.
void requestWithoutFrame(const RW_VAR &request);

// Sizes of the write and one-shot queues before DataCom moves on in them, to
// tell afterwards how many queued requests a drop purged.
struct QueueSizes {
    explicit QueueSizes(const Tarvik &d) : writes(d.writeList.size()), onceReads(d.onceList.size())
    {
    }
    int writes;
    int onceReads;
};

// One DataCom call that judges a reply: made before the head frame can be
// removed, it takes what the journal keeps of the frame and the reply, then
// exactly one of the three endings records the verdict.
class ReplyTrace
{
  public:
    ReplyTrace(const Tarvik &d, const COM_INFO &ci, const QByteArray *reply, int length);

    // Good reply; the exchange has further frames.
    void goesOn(int code, const COM_INFO &ci);
    // Failed reply; the same frame will be sent again.
    void retried(int code, const COM_INFO &ci);
    // The exchange ended, good or dropped, and DataCom has moved on in the
    // lists (and purged them after a drop); queued are the sizes before.
    void ended(int code, const COM_INFO &ci, const Tarvik &d, const QueueSizes &queued);

  private:
    void publish(int code, int result, const COM_INFO &ci);

    JOURNAL_ENTRY entry_;
};

} // namespace diag

#endif
