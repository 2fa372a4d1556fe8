// Which blocks of a one-shot read already wait in the one-shot queue.
//
// A block waits when the queue holds an entry of the same requester
// (ownerKind, ownerId) with the same station, area, address and count.
// plainWaiting() states that as a scan of the queue for each block and is
// the reference. markWaiting() gives the same answer in one pass over the
// queue: the blocks of one read share requester, station and area and lie at
// strictly ascending addresses, so an entry can only be the block at its own
// address, found by a binary search. A read of many blocks would otherwise
// scan the queue (up to a thousand entries) once per block, or pay for an
// index of the whole queue, under the list lock. The two are compared over
// random queues and reads in the tests.
#ifndef TARVIK_LISTS_WAITING_BLOCKS_H
#define TARVIK_LISTS_WAITING_BLOCKS_H

#include "tarvik_records.h"

#include <QtCore/QList>

#include <algorithm>

namespace lists
{

// One block of a read: its first address and its count.
struct OnceBlock {
    int address;
    int count;
};

// The entry asks for the block `block` of `read`'s requester, station and area.
inline bool waitsFor(const RW_VAR &entry, const RW_VAR &read, const OnceBlock &block)
{
    return entry.ownerKind == read.ownerKind && entry.ownerId == read.ownerId &&
           entry.station == read.station && entry.areaType == read.areaType &&
           entry.address == block.address && entry.count == block.count;
}

// Sets waiting[j] for each of the n blocks that an entry of queue asks for
// with read's requester, station and area; clears it for the others.
inline void plainWaiting(const QList<RW_VAR> &queue, const RW_VAR &read, const OnceBlock *blocks,
                         int n, bool *waiting)
{
    for (int j = 0; j < n; ++j) {
        waiting[j] = false;
        for (const RW_VAR &entry : queue)
            if (waitsFor(entry, read, blocks[j]))
                waiting[j] = true;
    }
}

// Same answer as plainWaiting(); the blocks must lie at strictly ascending
// addresses, as the blocks a range is cut into do.
inline void markWaiting(const QList<RW_VAR> &queue, const RW_VAR &read, const OnceBlock *blocks,
                        int n, bool *waiting)
{
    std::fill_n(waiting, n, false);
    if (n == 0)
        return;
    const OnceBlock *const end = blocks + n;
    for (const RW_VAR &entry : queue) {
        if (entry.ownerKind != read.ownerKind || entry.ownerId != read.ownerId ||
            entry.station != read.station || entry.areaType != read.areaType)
            continue;
        const OnceBlock *const at =
            std::lower_bound(blocks, end, entry.address,
                             [](const OnceBlock &b, int address) { return b.address < address; });
        if (at != end && at->address == entry.address && at->count == entry.count)
            waiting[at - blocks] = true;
    }
}

} // namespace lists

#endif
