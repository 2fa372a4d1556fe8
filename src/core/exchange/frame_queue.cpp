#include "core/exchange/frame_queue.h"

#include "core/exchange/request_copy.h"
#include "core/instance/tarvik.h"
#include "link/hex_frame.h"
#include "lists/list_nodes.h"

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
Protocol &appendRecord(Tarvik &d, const RW_VAR &request)
{
    Protocol *p = d.kept.frames.take();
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
    Protocol *p = list_nodes::takeFirst(d.sendQueue);
    SpareRecords &spare = d.kept.frames;
    if (spare.takeLender(p)) {
        d.exchangeRequest.label.swap(p->var.label);
        d.exchangeRequest.addrText.swap(p->var.addrText);
    }
    spare.putAside(p);
}

void removeAll(Tarvik &d)
{
    while (!d.sendQueue.isEmpty())
        removeFirst(d);
}

} // namespace frame_queue
