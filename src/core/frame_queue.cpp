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

// Every frame buffer has room for at least this many bytes, more than a
// read or a bit write frame needs, so that any spare record takes any such
// frame without growing its buffer.
constexpr int kFrameRoom = 64;

// Appends a record equal to Protocol() but for its var, a copy of request,
// and its frame, which the caller sets; a spare record when there is one.
Protocol &appendRecord(const RW_VAR &request)
{
    Protocol *p = PLC_driver.kept.frames.take();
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
    PLC_driver.kept.frames.putAside(list_nodes::takeFirst(PLC_driver.sendQueue));
}

void removeAll()
{
    while (!PLC_driver.sendQueue.isEmpty())
        removeFirst();
}

} // namespace frame_queue
