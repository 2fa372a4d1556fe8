// The write queue's changes over the queue and its index (write_queue.h).
#include "lists/write_queue.h"

#include "lists/blocks.h"
#include "lists/queue_limits.h"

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

namespace write_queue
{

int add(lists::WriteIndex &index, QList<RW_VAR> &queue, const RW_VAR &var, int mode)
{
    if (mode == 1)
        index.append(queue, var);
    else
        addCoalescing(index, queue, var);
    return queue.size();
}

bool addAll(lists::WriteIndex &index, QList<RW_VAR> &queue, const Pieces &pieces)
{
    // Pieces of disjoint ranges do not change each other's place, so the
    // entries they need can be counted before any is queued.
    int needed = 0;
    for (const RW_VAR &piece : pieces)
        if (index.place(queue, piece) < 0)
            ++needed;
    // The queue may already be over the limit through mode-1 writes; a write
    // that only replaces waiting ones still fits.
    if (pieces.isEmpty() || (needed > 0 && queue.size() + needed > lists::kQueueLimit))
        return false;

    for (const RW_VAR &piece : pieces)
        addCoalescing(index, queue, piece);
    return true;
}

void cutHead(lists::WriteIndex &index, QList<RW_VAR> &queue, int words)
{
    const RW_VAR head = queue.first();
    QList<RW_VAR> entries;
    entries.reserve(queue.size() + head.count / words);
    lists::forEachBlock(head.address, head.count, words, words, [&](int address, int count) {
        RW_VAR piece = head;
        piece.address = address;
        piece.count = count;
        piece.data = head.data.mid(2 * (address - head.address), 2 * count);
        entries.append(piece);
    });
    for (int i = 1; i < queue.size(); ++i)
        entries.append(queue.at(i));
    index.replaceAll(queue, entries);
}

} // namespace write_queue
