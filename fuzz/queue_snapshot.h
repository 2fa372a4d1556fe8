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

// The entries of a list. For the write and one-shot queues the checks keep a
// copy as the last checked call left them, brought up to date entry by entry
// (one comparison per entry, no copy of the driver's list): while a queue
// has not changed, the same copy is handed out again and comparing it with
// an earlier one is one pointer comparison.
Snapshot snapshot(const QList<RW_VAR> &list);
// The copy as the last checked call left it, without looking at the queue:
// every call that can change a queue is a checked call.
Snapshot lastSnapshot(const QList<RW_VAR> &list);
// Forgets the copies (the driver was reset).
void forgetSnapshots();

// True when a[aFrom, aFrom + n) equals b[bFrom, bFrom + n).
bool sameEntries(const Snapshot &a, int aFrom, const Snapshot &b, int bFrom, int n);
// True when a equals b without its first `from` entries.
bool sameAsTail(const Snapshot &a, const Snapshot &b, int from);

} // namespace fuzz

#endif
