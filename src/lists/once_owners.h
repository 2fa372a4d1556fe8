// Owners of one-shot reads: the requester identified by ownerKind and
// ownerId, whose blocks wait in the one-shot queue.
#ifndef TARVIK_LISTS_ONCE_OWNERS_H
#define TARVIK_LISTS_ONCE_OWNERS_H

#include "tarvik_records.h"

#include <QtCore/QList>

namespace lists
{

// True when an entry of list, from index `from` on, belongs to the owner.
bool ownerHasBlocks(const QList<RW_VAR> &list, int ownerKind, int ownerId, int from = 0);

// Removes every entry of the owner from the list; tells whether one of them
// was a request of the local node (whose owner is told through the callback).
bool removeOwnerBlocks(QList<RW_VAR> &list, int ownerKind, int ownerId, int localNode);

} // namespace lists

#endif
