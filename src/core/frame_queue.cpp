#include "core/frame_queue.h"

#include "core/list_nodes.h"
#include "core/request_copy.h"
#include "core/tarvik.h"
#include "link/hex_frame.h"

#include <QtCore/QtGlobal>

namespace frame_queue
{

namespace
{

// Records taken out of sendQueue, kept for the next frames: an exchange has
// at most two frames, so a few cover every steady run. They are reused in
// the order they were put aside, so that the probe's record serves the next
// probe and the request's the next request, each frame buffer already of
// the size its frame needs. Exchange thread only.
//
// The store owns what it keeps and frees it when it is destroyed: when the
// library is unloaded (dlclose) or the program ends. That is independent of
// the order of the other static destructors, the instance's included: a
// record is either queued in the instance's sendQueue, whose destructor frees it,
// or kept here, never both, and neither destructor touches the other's
// records. No driver code runs during unload; the store is left empty, so a
// call made after all would find no freed record in it.
class SpareRecords
{
  public:
    // Constant-initialised, as plain zeroed storage would be: usable before
    // any static constructor has run.
    constexpr SpareRecords() = default;
    ~SpareRecords() { release(); }
    SpareRecords(const SpareRecords &) = delete;
    SpareRecords &operator=(const SpareRecords &) = delete;

    // Keeps p, or frees it when the store is full or p's buffer is large.
    void putAside(Protocol *p);
    // A kept record, the one put aside first, or null when none is kept.
    Protocol *take() { return put_ == taken_ ? nullptr : records_[taken_++ % kCapacity]; }
    void release()
    {
        while (Protocol *p = take())
            delete p;
    }

  private:
    static constexpr unsigned kCapacity = 4; // a power of two: positions wrap by a mask
    Protocol *records_[kCapacity] = {};
    unsigned put_ = 0;   // records put aside so far, modulo 2^32
    unsigned taken_ = 0; // records taken again so far
};

SpareRecords spareRecords;

// Every frame buffer has room for at least this many bytes, more than a
// read or a bit write frame needs, so that any spare record takes any such
// frame without growing its buffer.
constexpr int kFrameRoom = 64;
// A buffer grown beyond this for a long write frame goes with its record,
// so a rare long frame does not keep its memory for ever.
constexpr int kLargestKeptFrame = 1024;

void SpareRecords::putAside(Protocol *p)
{
    if (put_ - taken_ == kCapacity || p->frame.capacity() > kLargestKeptFrame) {
        delete p;
        return;
    }
    records_[put_++ % kCapacity] = p;
}

// Appends a record equal to Protocol() but for its var, a copy of request,
// and its frame, which the caller sets; a spare record when there is one.
Protocol &appendRecord(Tarvik &d, const RW_VAR &request)
{
    Protocol *p = spareRecords.take();
    if (p) {
        p->sendLen = 0;
        p->replyLen = 0;
        p->dataPos = 0;
        p->dataLen = 0;
        p->reserved1 = 0;
        p->reserved2 = 0;
        p->reserved3 = 0;
        request_copy::copy(p->var, request);
    } else {
        p = new Protocol;
        p->var = request;
    }
    list_nodes::append(d.sendQueue, p);
    return *p;
}

// Gives p's frame size bytes, not yet written, in the buffer it has when
// that is its own and large enough; usually it already has that size. When
// the buffer is large enough, reserve() only marks it as reserved, which
// stops resize() from giving back room that a later, longer frame would
// need again.
inline char *frameOfSize(Protocol &p, int size)
{
    QByteArray &f = p.frame;
    if (f.size() != size || !f.isDetached()) {
        f.reserve(qMax(size, kFrameRoom));
        f.resize(size);
    }
    p.sendLen = size;
    return f.data();
}

} // namespace

Protocol &append(Tarvik &d, const RW_VAR &request, int size)
{
    Protocol &p = appendRecord(d, request);
    frameOfSize(p, size);
    return p;
}

void appendProbe(Tarvik &d, const RW_VAR &request)
{
    Protocol &p = appendRecord(d, request);
    frameOfSize(p, 1)[0] = hex_frame::kEnq;
    p.replyLen = 1;
}

void removeFirst(Tarvik &d)
{
    spareRecords.putAside(list_nodes::takeFirst(d.sendQueue));
}

void removeAll(Tarvik &d)
{
    while (!d.sendQueue.isEmpty())
        removeFirst(d);
}

void releaseSpares()
{
    spareRecords.release();
}

} // namespace frame_queue
