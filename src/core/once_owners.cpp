/*
 * Finds, removes and tells the owners of queued one-shot reads. A read that does not fit the queue
 * goes through ownerRefused into refusedOnceOwners; reportRefusedOwners later purges what the
 * owner still has queued and reports the failure through notifyOwner.
 */
#include "core/once_owners.h"

#include "core/instance/host_callback.h"

#include <algorithm>

static bool sameOwner(const RW_VAR &v, int ownerKind, int ownerId)
{
    return v.ownerKind == ownerKind && v.ownerId == ownerId;
}

bool ownerHasBlocks(const QList<RW_VAR> &list, int ownerKind, int ownerId, int from)
{
    for (int i = from; i < list.size(); ++i)
        if (sameOwner(list.at(i), ownerKind, ownerId))
            return true;
    return false;
}

bool removeOwnerBlocks(QList<RW_VAR> &list, int ownerKind, int ownerId, int localNode)
{
    bool anyLocal = false;
    const auto owned = [&](const RW_VAR &v) {
        if (!sameOwner(v, ownerKind, ownerId))
            return false;
        anyLocal = anyLocal || v.nodeId == localNode;
        return true;
    };
    list.erase(std::remove_if(list.begin(), list.end(), owned), list.end());
    return anyLocal;
}

void notifyOwner(Tarvik &d, const Settings &s, int ownerKind, int ownerId, int status)
{
    // While a refusal is pending, a done status is swallowed, since part of the owner's reads
    // never ran. A failed status uses the refusal up, so the owner hears of it once.
    const int refused = d.refusedOnceOwners.indexOf(qMakePair(ownerKind, ownerId));
    if (refused >= 0) {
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
    QVector<QPair<int, int>> owners;
    // Swapped out first: notifyOwner then finds no pending refusal, and the loop runs over a list
    // nothing else changes.
    owners.swap(d.refusedOnceOwners);
    for (const QPair<int, int> &o : qAsConst(owners)) {
        removeOwnerBlocks(d.onceList, o.first, o.second, s.localNode);
        notifyOwner(d, s, o.first, o.second, kOnceFailed);
    }
}
