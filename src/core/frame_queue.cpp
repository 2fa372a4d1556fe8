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
constexpr unsigned kSpareRecords = 4; // a power of two: positions wrap by a mask
Protocol *spareRecords[kSpareRecords];
unsigned sparesPut = 0;   // records put aside so far, modulo 2^32
unsigned sparesTaken = 0; // records taken again so far

// Every frame buffer has room for at least this many bytes, more than a
// read or a bit write frame needs, so that any spare record takes any such
// frame without growing its buffer.
constexpr int kFrameRoom = 64;
// A buffer grown beyond this for a long write frame goes with its record,
// so a rare long frame does not keep its memory for ever.
constexpr int kLargestKeptFrame = 1024;

void putAside(Protocol *p)
{
    if (sparesPut - sparesTaken == kSpareRecords || p->frame.capacity() > kLargestKeptFrame) {
        delete p;
        return;
    }
    spareRecords[sparesPut++ % kSpareRecords] = p;
}

Protocol *takeSpare()
{
    return sparesPut == sparesTaken ? nullptr : spareRecords[sparesTaken++ % kSpareRecords];
}

// Appends a record equal to Protocol() but for its var, a copy of request,
// and its frame, which the caller sets; a spare record when there is one.
Protocol &appendRecord(const RW_VAR &request)
{
    Protocol *p = takeSpare();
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
    list_nodes::append(PLC_driver.sendQueue, p);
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

Protocol &append(const RW_VAR &request, int size)
{
    Protocol &p = appendRecord(request);
    frameOfSize(p, size);
    return p;
}

void appendProbe(const RW_VAR &request)
{
    Protocol &p = appendRecord(request);
    frameOfSize(p, 1)[0] = hex_frame::kEnq;
    p.replyLen = 1;
}

void removeFirst()
{
    putAside(list_nodes::takeFirst(PLC_driver.sendQueue));
}

void removeAll()
{
    while (!PLC_driver.sendQueue.isEmpty())
        removeFirst();
}

void releaseSpares()
{
    while (Protocol *p = takeSpare())
        delete p;
}

} // namespace frame_queue
