// The write queue's changes over the queue and its index: screen writes
// waiting to be sent, first in first out.
//
// A new write of the same range (station, area, address, count) as a write
// waiting behind the head takes that write's place, so its older value is
// never sent, but only when no write queued after that place overlaps the
// range: otherwise the new write goes to the end, and every unit still ends
// with the value written last. The head is never touched: its exchange may
// already be under way. lists/write_index.h finds the place.
//
// These take no lock: the caller holds the lock that guards the queue, and
// every change of the queue goes through them or the index, so that the
// index stays in step with it.
#ifndef TARVIK_LISTS_WRITE_QUEUE_H
#define TARVIK_LISTS_WRITE_QUEUE_H

#include "lists/write_index.h"
#include "tarvik_records.h"

#include <QtCore/QList>
#include <QtCore/QVarLengthArray>

namespace write_queue
{

// The pieces of one screen write, held on the caller's stack while there
// are no more than a usual write of a few words or bits has: most screen
// writes then allocate nothing for the list of their pieces.
using Pieces = QVarLengthArray<RW_VAR, 8>;

// Queues var as AddListWriteVar(var, mode) does: mode 1 appends whatever
// the queue holds; any other mode coalesces, and queues nothing when the
// queue is full and the write needs an entry of its own. Returns the
// queue's size.
int add(lists::WriteIndex &index, QList<RW_VAR> &queue, const RW_VAR &var, int mode);

// Queues the pieces one after the other as add(piece, 0) would, or none of
// them when they would not all fit: the queue limit is met before the last
// piece that needs an entry of its own. A write whose pieces all replace
// waiting ones needs no room. The pieces must have disjoint ranges. True
// when they were queued; an empty list of pieces is never queued.
bool addAll(lists::WriteIndex &index, QList<RW_VAR> &queue, const Pieces &pieces);

// Replaces the head, in its place, by its pieces of at most `words` words
// each, in address order, their values cut from the head's.
void cutHead(lists::WriteIndex &index, QList<RW_VAR> &queue, int words);

} // namespace write_queue

#endif
