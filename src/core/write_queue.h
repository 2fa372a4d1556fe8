// Changes of the write queue outside AddListWriteVar. Every change of
// PLC_driver.writeList goes through these or AddListWriteVar, so that the
// queue's index stays in step with it.
#ifndef TARVIK_CORE_WRITE_QUEUE_H
#define TARVIK_CORE_WRITE_QUEUE_H

#include "tarvik_records.h"

#include <QtCore/QList>
#include <QtCore/QVarLengthArray>

namespace write_queue
{

// The caller holds listMutex.
void removeHead();
void replaceAll(QList<RW_VAR> &entries); // the queue becomes entries (swapped in)
void clear();
// Frees the queue's index; the next change or lookup builds it again.
void releaseIndex();

// The pieces of one screen write, held on the caller's stack while there
// are no more than a usual write of a few words or bits has: most screen
// writes then allocate nothing for the list of their pieces.
using Pieces = QVarLengthArray<RW_VAR, 8>;

// Queues the pieces of one screen write as AddListWriteVar(piece, 0) would,
// one after the other, or none of them when they would not all fit: the
// queue limit is met before the last piece that needs an entry of its own.
// A write whose pieces all replace waiting ones needs no room.
//
// While the link is down (commFailed), the queued values also go into the
// image at once; otherwise the image takes them when each piece is sent.
// That happens before listMutex is released, so that the image and the
// queue agree on which of two screens' writes to one range came last.
//
// The pieces must have disjoint ranges. Returns the queue's size after the
// last piece, or 0 when nothing was queued. Takes listMutex, then imageMutex.
int addWhole(Pieces &pieces);

} // namespace write_queue

#endif
