// Queuing the frames of one exchange in the instance's sendQueue, and taking
// answered frames out of it again.
//
// The exchange thread alone queues and removes frames. Records it removes
// are kept, up to a few, with their frame buffers, and the next frames it
// queues reuse them: a steady run of exchanges then neither allocates nor
// frees a record or a frame buffer.
#ifndef TARVIK_CORE_FRAME_QUEUE_H
#define TARVIK_CORE_FRAME_QUEUE_H

#include "tarvik_records.h"

class Tarvik;

namespace frame_queue
{

// Records taken out of sendQueue, kept for the next frames: an exchange has
// at most two frames, so a few cover every steady run. They are reused in
// the order they were put aside, so that the probe's record serves the next
// probe and the request's the next request, each frame buffer already of
// the size its frame needs. Exchange thread only. The instance holds the
// store (Tarvik::kept, core/instance/kept_memory.h).
//
// The store owns what it keeps and frees it when it is destroyed, with the
// instance, when the library is unloaded (dlclose) or the program ends. A
// record is either queued in sendQueue, whose destructor frees it, or kept
// here, never both, and neither destructor touches the other's records, so
// the order in which the instance's members are destroyed does not matter.
// The store is left empty: a call made after all, from another library's
// static destructor, finds no freed record in it and allocates a new one.
class SpareRecords
{
  public:
    constexpr SpareRecords() = default;
    ~SpareRecords() { release(); }
    SpareRecords(const SpareRecords &) = delete;
    SpareRecords &operator=(const SpareRecords &) = delete;

    // Keeps p, or frees it when the store is full or p's buffer is large.
    void putAside(Protocol *p)
    {
        if (put_ - taken_ == kCapacity || p->frame.capacity() > kLargestKeptFrame) {
            discard(p);
            return;
        }
        records_[put_++ % kCapacity] = p;
    }
    // A kept record, the one put aside first, or null when none is kept.
    Protocol *take() { return put_ == taken_ ? nullptr : records_[taken_++ % kCapacity]; }
    // Frees every kept record (exchange thread, or no exchange thread at
    // all) and forgets the lender. Inline, so that a program seeing only the
    // library's exported symbols (the tests) can free them too.
    void release()
    {
        while (Protocol *p = take())
            delete p;
        lender_ = nullptr;
    }
    // Records kept, for tests.
    unsigned kept() const { return put_ - taken_; }

    // The queued record whose texts go to the exchange's request when it
    // leaves sendQueue (removeFirst below), null when none does: set by the
    // scheduler's choice alone, forgotten when that record leaves the queue,
    // at the start of every choice and by release(). Frames the host queues
    // itself through the exported builders lend nothing. A pointer left
    // over from records a reset freed (it frees them without this queue)
    // can match a record allocated later only while the instance's source is
    // the reset's, which reports no request, and the next choice forgets it
    // and gives the exchange's request texts of its own.
    void setLender(const Protocol *p) { lender_ = p; }
    void forgetLender() { lender_ = nullptr; }
    // Whether p is the lender, which is then forgotten.
    bool takeLender(const Protocol *p)
    {
        if (p != lender_)
            return false;
        lender_ = nullptr;
        return true;
    }

  private:
    // Out of line, so that the usual path of putAside, inline in its
    // caller, keeps no register across the calls of a record's destructor.
    __attribute__((noinline)) static void discard(Protocol *p) { delete p; }

    static constexpr unsigned kCapacity = 4; // a power of two: positions wrap by a mask
    // A buffer grown beyond this for a long write frame goes with its
    // record, so a rare long frame does not keep its memory for ever.
    static constexpr int kLargestKeptFrame = 1024;
    Protocol *records_[kCapacity] = {};
    unsigned put_ = 0;   // records put aside so far, modulo 2^32
    unsigned taken_ = 0; // records taken again so far
    const Protocol *lender_ = nullptr;
};

// Appends a record for a copy of request whose frame holds size bytes, not
// yet written, with sendLen set to size and nothing expected back. Returns the
// queued record; the caller writes every byte of its frame and the reply
// fields before it queues anything else.
Protocol &append(Tarvik &d, const RW_VAR &request, int size);

// Appends the one-byte probe that opens every link exchange: ENQ, answered
// by one ACK.
void appendProbe(Tarvik &d, const RW_VAR &request);

// Removes the head frame of a non-empty sendQueue (its reply was good).
// When it is the lender (SpareRecords::setLender), the exchange's request
// (Tarvik::exchangeRequest) takes its label and address text, and the
// record, now a spare one, gets the request's old texts, which its next use
// overwrites. The scheduler copies only a chosen request's numbers and lets
// the last frame queued for it lend the texts, which every frame of the
// exchange holds already (append copies the whole request): each text is
// then referenced once fewer during the exchange, which spares counting it
// up and down, atomics with a pair of barriers each on ARM. The last frame
// leaves the queue in the DataCom call that reports the request, or before
// it when the host queued frames of its own behind it.
void removeFirst(Tarvik &d);

// Removes every frame of sendQueue (the exchange was dropped).
void removeAll(Tarvik &d);

// Records in the host's settings that an exchange of frameTotal frames has
// been queued and that the reply to its first frame is awaited.
inline void start(COM_INFO &info, int frameTotal)
{
    info.frameTotal = frameTotal;
    info.frameIndex = 0;
}

} // namespace frame_queue

#endif
