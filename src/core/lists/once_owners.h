// Owners of one-shot reads on the instance: told through the host's
// callback when their queued blocks are done. Their blocks in a queue are
// found and removed by lists/once_owners.h.
#ifndef TARVIK_CORE_LISTS_ONCE_OWNERS_H
#define TARVIK_CORE_LISTS_ONCE_OWNERS_H

#include "core/exchange/outcomes.h"
#include "core/instance/settings.h"
#include "core/instance/tarvik.h"
#include "lists/once_owners.h"

// Callback statuses (core/exchange/outcomes.h).
using outcomes::kOnceDone;
using outcomes::kOnceFailed;

using lists::ownerHasBlocks;
using lists::removeOwnerBlocks;

// Calls the host's callback, if one is registered, marking the thread as
// inside it (core/instance/host_callback.h). An owner with a refused read waiting to
// be reported (below) hears status 2 once: a status 2 given here is that
// report, and a status 1 for blocks it had queued before is not given, since
// the refused read is not done. The caller holds listMutex.
void notifyOwner(Tarvik &d, const Settings &s, int ownerKind, int ownerId, int status);

// A one-shot read that the queue could not take whole is not queued at all.
// Its owner, if local, is told status 2 from the exchange thread by the next
// ComCommunication that finds no exchange under way, once however many of
// its reads were refused meanwhile. As after any failure of an owner's read,
// its blocks still waiting go with it then, so that no later status 1 can
// pass for the refused read. The caller of either holds listMutex.
void ownerRefused(Tarvik &d, int ownerKind, int ownerId);
void reportRefusedOwners(Tarvik &d, const Settings &s);

#endif
