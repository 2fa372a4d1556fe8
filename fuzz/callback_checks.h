// The callbacks the driver makes: recorded as they come (each made with the
// list lock held, with a documented status and the record's tag, for an
// owner none of whose blocks is still queued), then compared after the call
// with what left the one-shot queue (Call::checkCallbacks).
#ifndef TARVIK_FUZZ_CALLBACK_CHECKS_H
#define TARVIK_FUZZ_CALLBACK_CHECKS_H

#include <QtCore/QVector>

namespace fuzz
{

// Registers the recording callback (or none).
void useCallback(bool on);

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

} // namespace fuzz

#endif
