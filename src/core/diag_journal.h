// The exchange journal: a ring of the last TARVIK_JOURNAL_ENTRIES judged
// replies, written by the exchange thread and copied out by any thread
// (GetExchangeJournal).
//
// Each ring slot carries a sequence count, odd while the slot is written
// (a seqlock): the writer never waits, and a reader that finds the count
// changed during its copy knows the entry was overwritten. Every field of a slot is a
// relaxed atomic word, so the concurrent copy is not a data race.
#ifndef TARVIK_CORE_DIAG_JOURNAL_H
#define TARVIK_CORE_DIAG_JOURNAL_H

#include "tarvik_diagnostics.h"

namespace diag
{

// Gives entry the next sequence number and publishes it in the ring,
// overwriting the oldest entry once the ring is full. entry.size, sentKept
// and replyKept must be set (the bytes of sent and reply beyond the kept
// counts are not stored). Called by the exchange thread only.
void journalAppend(JOURNAL_ENTRY &entry);

} // namespace diag

#endif
