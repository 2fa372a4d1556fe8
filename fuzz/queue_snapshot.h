// Queue entries as the checks compare them: the fields that say whose
// request it is and what it covers.
#ifndef TARVIK_FUZZ_QUEUE_SNAPSHOT_H
#define TARVIK_FUZZ_QUEUE_SNAPSHOT_H

#include "tarvik_records.h"

#include <QtCore/QList>
#include <QtCore/QPair>
#include <QtCore/QString>
#include <QtCore/QVector>

namespace fuzz
{

struct Entry {
    QString label;
    int ownerKind, ownerId, rwFlag, nodeId, areaType, address, station, count;
    bool sameRange(const Entry &o) const
    {
        return station == o.station && areaType == o.areaType && address == o.address &&
               count == o.count;
    }
    bool sameOwner(const Entry &o) const
    {
        return ownerKind == o.ownerKind && ownerId == o.ownerId;
    }
    bool operator==(const Entry &o) const
    {
        return label == o.label && ownerKind == o.ownerKind && ownerId == o.ownerId &&
               rwFlag == o.rwFlag && nodeId == o.nodeId && sameRange(o);
    }
    bool operator!=(const Entry &o) const { return !(*this == o); }
};
using Snapshot = QVector<Entry>;
using OwnerKey = QPair<int, int>;

// The entries of a list; of the write or one-shot queue, a snapshot that is
// handed out again while the queue has not changed.
Snapshot snapshot(const QList<RW_VAR> &list);

} // namespace fuzz

#endif
