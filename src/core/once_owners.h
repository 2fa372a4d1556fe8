// Owners of one-shot reads: the requester identified by ownerKind and
// ownerId, told through the host's callback when its queued blocks are done.
#ifndef TARVIK_CORE_ONCE_OWNERS_H
#define TARVIK_CORE_ONCE_OWNERS_H

#include "core/tarvik.h"

// Callback status: every block of the owner's read completed with a good
// reply, or the read ended after a failed exchange.
constexpr int kOnceDone = 1;
constexpr int kOnceFailed = 2;

// True when an entry of list, from index `from` on, belongs to the owner.
bool ownerHasBlocks(const QList<RW_VAR> &list, int ownerKind, int ownerId, int from = 0);

// Removes every entry of the owner from the list; tells whether one of them
// was a request of the local node (whose owner is told through the callback).
bool removeOwnerBlocks(QList<RW_VAR> &list, int ownerKind, int ownerId, int localNode);

// Calls the host's callback, if one is registered. The caller holds listMutex.
void notifyOwner(const Tarvik &d, const COM_INFO &ci, int ownerKind, int ownerId, int status);

#endif
