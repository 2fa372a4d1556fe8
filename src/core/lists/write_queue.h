// The write queue on the instance: every change of writeList goes through
// these or AddListWriteVar, which take the instance's locks and hand the
// queue and its index (Tarvik::writeIndex) to lists/write_queue.h, so that
// the index stays in step with the queue.
#ifndef TARVIK_CORE_LISTS_WRITE_QUEUE_H
#define TARVIK_CORE_LISTS_WRITE_QUEUE_H

#include "lists/write_queue.h"
#include "tarvik_records.h"

#include <QtCore/QList>

class Tarvik;

namespace write_queue
{

// The caller holds listMutex.
void removeHead(Tarvik &d);
void replaceAll(Tarvik &d, QList<RW_VAR> &entries); // the queue becomes entries (swapped in)
void clear(Tarvik &d);

// Queues the pieces of one screen write as AddListWriteVar(piece, 0) would,
// one after the other, or none of them when they would not all fit
// (write_queue::addAll).
//
// The queued values go into the image as entersImage (image/write_through.h)
// says: at once while the link is down, else when each piece is sent.
// That happens before listMutex is released, so that the image and the
// queue agree on which of two screens' writes to one range came last.
//
// multiStation is the setting the caller cut the pieces by: the image
// written while the link is down is the one of the pieces' stations.
//
// The pieces must have disjoint ranges. Returns the queue's size after the
// last piece, or 0 when nothing was queued. Takes listMutex, then imageMutex;
// inside the host's callback, whose thread holds listMutex already, it
// refuses at once (0) and queues nothing.
int addWhole(Tarvik &d, Pieces &pieces, bool multiStation);

// In relay mode, before the head's frame is built: a word write at the head
// that one relay frame cannot carry but relay frames can carry in pieces
// (frame_limits::relayWriteNeedsPieces: a link piece of more than 116 words,
// queued before the host switched to relay mode) is replaced, in its place,
// by its pieces of at most 116 words, in address order, so that the head is
// then a write one relay frame carries. Anything else is left alone. No
// exchange may be under way.
void cutHeadForRelay(Tarvik &d);

} // namespace write_queue

#endif
