#include "link/frame_queue.h"

#include "core/tarvik.h"
#include "link/hex_frame.h"

namespace frame_queue
{

Protocol &append(const RW_VAR &request, int size)
{
    // Appending an empty record and filling it in place avoids copying a
    // finished record, its frame and its request into the list.
    QList<Protocol> &queue = PLC_driver.sendQueue;
    queue.append(Protocol());
    Protocol &p = queue.last();
    p.var = request;
    p.frame.resize(size);
    p.sendLen = size;
    return p;
}

Protocol &append(const RW_VAR &request, QByteArray &&frame)
{
    QList<Protocol> &queue = PLC_driver.sendQueue;
    queue.append(Protocol());
    Protocol &p = queue.last();
    p.var = request;
    p.sendLen = frame.size();
    p.frame.swap(frame);
    return p;
}

void appendProbe(const RW_VAR &request)
{
    // Every probe shares these bytes; a record's copy detaches on its own if
    // anyone ever writes to it.
    static const QByteArray probe(1, hex_frame::kEnq);
    QList<Protocol> &queue = PLC_driver.sendQueue;
    queue.append(Protocol());
    Protocol &p = queue.last();
    p.var = request;
    p.frame = probe;
    p.sendLen = 1;
    p.replyLen = 1;
}

} // namespace frame_queue
