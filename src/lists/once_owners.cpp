#include "lists/once_owners.h"

#include <algorithm>

namespace lists
{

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

} // namespace lists
