// The write queue: screen writes waiting to be sent, first in first out.
//
// A new write of the same range (station, area, address, count) as a write
// waiting behind the head takes that write's place, so its older value is
// never sent, but only when no write queued after that place overlaps the
// range: otherwise the new write goes to the end, and every unit still ends
// with the value written last. The head is never touched: its exchange may
// already be under way. lists/write_index.h finds the place.
#include "core/write_queue.h"

#include "core/access/image_writes.h"
#include "core/instance/driver_lock.h"
#include "core/instance/entry_work.h"
#include "core/instance/tarvik.h"
#include "image/write_through.h"
#include "link/frame_limits.h"
#include "lists/blocks.h"
#include "lists/queue_limits.h"
#include "lists/write_index.h"
#include "tarvik.h"
#include "tarvik_internal.h"

namespace
{

// One coalescing write; false when the queue is full and it needs an entry.
bool addCoalescing(lists::WriteIndex &index, QList<RW_VAR> &queue, const RW_VAR &var)
{
    const int position = index.place(queue, var);
    if (position >= 0) {
        index.replace(queue, position, var);
        return true;
    }
    if (queue.size() >= lists::kQueueLimit)
        return false;
    index.append(queue, var);
    return true;
}

} // namespace

namespace entry
{

int addWrite(Tarvik &d, const RW_VAR *var, int mode)
{
    if (!var || insideHostCallback())
        return 0;

    DriverLock lock(d.listMutex);
    QList<RW_VAR> &queue = d.writeList;

    if (mode == 1)
        d.writeIndex.append(queue, *var);
    else
        addCoalescing(d.writeIndex, queue, *var);
    return queue.size();
}

} // namespace entry

extern "C" int AddListWriteVar(RW_VAR *var, int mode)
{
    return entry::addWrite(PLC_driver, var, mode);
}

namespace write_queue
{

void removeHead(Tarvik &d)
{
    d.writeIndex.removeHead(d.writeList);
}

void replaceAll(Tarvik &d, QList<RW_VAR> &entries)
{
    d.writeIndex.replaceAll(d.writeList, entries);
}

void clear(Tarvik &d)
{
    d.writeIndex.clear(d.writeList);
}

int addWhole(Tarvik &d, Pieces &pieces, bool multiStation)
{
    if (insideHostCallback())
        return 0;
    DriverLock lock(d.listMutex);
    QList<RW_VAR> &queue = d.writeList;
    lists::WriteIndex &index = d.writeIndex;

    // Pieces of disjoint ranges do not change each other's place, so the
    // entries they need can be counted before any is queued.
    int needed = 0;
    for (const RW_VAR &piece : pieces)
        if (index.place(queue, piece) < 0)
            ++needed;
    // The queue may already be over the limit through mode-1 writes; a write
    // that only replaces waiting ones still fits.
    if (pieces.isEmpty() || (needed > 0 && queue.size() + needed > lists::kQueueLimit))
        return 0;

    for (const RW_VAR &piece : pieces)
        addCoalescing(index, queue, piece);
    if (entersImage(WriteStep::queued, kForController, commFailedNow(d))) {
        for (const RW_VAR &piece : qAsConst(pieces))
            writeThrough(d, piece, multiStation);
    }
    return queue.size();
}

void cutHeadForRelay(Tarvik &d)
{
    QList<RW_VAR> &queue = d.writeList;
    if (queue.isEmpty() || !frame_limits::relayWriteNeedsPieces(queue.first()))
        return;
    const RW_VAR head = queue.first();
    QList<RW_VAR> entries;
    entries.reserve(queue.size() + head.count / frame_limits::kMaxRelayWriteWords);
    const int words = frame_limits::kMaxRelayWriteWords;
    lists::forEachBlock(head.address, head.count, words, words, [&](int address, int count) {
        RW_VAR piece = head;
        piece.address = address;
        piece.count = count;
        piece.data = head.data.mid(2 * (address - head.address), 2 * count);
        entries.append(piece);
    });
    for (int i = 1; i < queue.size(); ++i)
        entries.append(queue.at(i));
    replaceAll(d, entries);
}

} // namespace write_queue
