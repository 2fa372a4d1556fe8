// The callbacks the driver makes: recorded as they come (each made with the
// list lock held, with a documented status and the record's tag, for an
// owner none of whose blocks is still queued), then compared after the call
// with what left the one-shot queue (Call::checkCallbacks).
#ifndef TARVIK_FUZZ_CALLBACK_CHECKS_H
#define TARVIK_FUZZ_CALLBACK_CHECKS_H

#include "queue_snapshot.h"

#include <QtCore/QVector>

namespace fuzz
{

// Registers the recording callback (or none). With reenter, the callback
// also calls every entry point that takes the list lock, each of which must
// refuse at once.
void useCallback(bool on, bool reenter = false);

// One callback the driver made.
struct Callback {
    int tag;
    int ownerKind;
    int ownerId;
    int status;
};

// The callbacks since the last clear (each checked call clears them first).
const QVector<Callback> &callbacks();
void clearCallbacks();

// A one-shot read that queued no block (it did not fit whole, or nothing
// needed queueing): its owner may be told status 2, once, at the next
// ComCommunication, whatever else of it is queued.
void noteOnceRefused(int ownerKind, int ownerId);
// A local one-shot read refused because it did not fit: its owner must be
// told status 2 by the next ComCommunication that finds no exchange under
// way, unless it was told status 2 for another reason before. The report is
// made when it is due: with no callback registered then it is dropped, and
// a callback registered later is not told.
void noteOnceOwed(int ownerKind, int ownerId);
// After a dropped exchange: every local owner whose blocks all went was due
// status 2, which settles its refused read too. With no callback registered
// nobody was told, and the refusal is neither owed nor to be reported later.
void dropUntoldRefusals(const Snapshot &before, const Snapshot &after, int localNode);
// After a ComCommunication: every owed owner was told (when a callback is
// registered; without one the reports due now are dropped).
void checkRefusalsTold(const char *call);
// The next ComCommunication has been checked (or the input ends).
void forgetOnceRefused();
bool onceRefused(int ownerKind, int ownerId);

} // namespace fuzz

#endif
