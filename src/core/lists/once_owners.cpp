/*
 * Passes one-shot read outcomes to the host's callback, holding refused owners in
 * refusedOnceOwners until a failure status is given.
 */
#include "core/lists/once_owners.h"

#include "core/instance/host_callback.h"

void notifyOwner(Tarvik &d, const Settings &s, int ownerKind, int ownerId, int status)
{
    const int refused = d.refusedOnceOwners.indexOf(qMakePair(ownerKind, ownerId));
    if (refused >= 0) {
        // While a refusal waits, kOnceDone is dropped; kOnceFailed clears the entry and goes on to
        // the callback.
        if (status != kOnceFailed)
            return;
        d.refusedOnceOwners.remove(refused);
    }
    if (!d.callBack)
        return;
    const HostCallbackScope inside;
    d.callBack(s.callbackTag, ownerKind, ownerId, status);
}

void ownerRefused(Tarvik &d, int ownerKind, int ownerId)
{
    const QPair<int, int> owner(ownerKind, ownerId);
    if (!d.refusedOnceOwners.contains(owner))
        d.refusedOnceOwners.append(owner);
}

void reportRefusedOwners(Tarvik &d, const Settings &s)
{
    if (d.refusedOnceOwners.isEmpty())
        return;
    // Emptied before the loop, so notifyOwner finds no entry to remove and the list being walked
    // stays unchanged.
    QVector<QPair<int, int>> owners;
    owners.swap(d.refusedOnceOwners);
    for (const QPair<int, int> &o : qAsConst(owners)) {
        removeOwnerBlocks(d.onceList, o.first, o.second, s.localNode);
        notifyOwner(d, s, o.first, o.second, kOnceFailed);
    }
}
