// The one-shot read queue's changes: reads the host asks for outside the
// read cycle.
//
// A request is cut into blocks of at most the block size; a block is queued
// unless the queue already holds one for the same requester (ownerKind,
// ownerId) and the same range (station, area, address, count). The head is
// part of that test even while its exchange is under way.
//
// A read is queued whole or not at all: when the queue limit leaves no room
// for every block not yet waiting, none is queued. A read of which only some
// blocks went out would otherwise be reported done.
//
// These take no lock: the caller holds the one that guards the queue.
#ifndef TARVIK_LISTS_ONCE_QUEUE_H
#define TARVIK_LISTS_ONCE_QUEUE_H

#include "lists/waiting_blocks.h"
#include "tarvik_records.h"

#include <QtCore/QList>
#include <QtCore/QVarLengthArray>

namespace once_queue
{

// The blocks of one read, at ascending addresses; on the caller's stack for
// a read of up to 64 blocks.
using Blocks = QVarLengthArray<lists::OnceBlock, 64>;

// Cuts read's range into blocks of at most blockSize (at least 1), from
// `address`, the address of its text, in areas 0 to 9; area types outside
// them keep the address already in the record. The record ends up
// describing the read's last block, with aux1 and aux2 cleared.
void cut(RW_VAR &read, int address, qint64 blockSize, Blocks &blocks);

// Queues each block of read not yet waiting, or none when the queue limit
// leaves no room for all of them: false then.
bool addAll(QList<RW_VAR> &queue, const RW_VAR &read, const Blocks &blocks);

} // namespace once_queue

#endif
