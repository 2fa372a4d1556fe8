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
    QByteArray data; // the values of a write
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
               rwFlag == o.rwFlag && nodeId == o.nodeId && sameRange(o) && data == o.data;
    }
    bool operator!=(const Entry &o) const { return !(*this == o); }
};

// The entries of a list as one moment saw them. Entries live once, in a
// store kept for the input; a snapshot holds their numbers in that store.
// Copying a snapshot, moving an entry from its head to its end or dropping
// its head so moves numbers, not the entries' texts and values, and two
// entries of the same number are equal without comparing their fields.
class Snapshot
{
  public:
    class const_iterator
    {
      public:
        explicit const_iterator(const int *id) : id_(id) {}
        const Entry &operator*() const { return entry(*id_); }
        const Entry *operator->() const { return &entry(*id_); }
        const_iterator &operator++()
        {
            ++id_;
            return *this;
        }
        bool operator!=(const const_iterator &o) const { return id_ != o.id_; }
        bool operator==(const const_iterator &o) const { return id_ == o.id_; }

      private:
        const int *id_;
    };

    Snapshot();
    Snapshot(const Snapshot &o);
    Snapshot(Snapshot &&o) noexcept;
    Snapshot &operator=(const Snapshot &o) = default;
    Snapshot &operator=(Snapshot &&o) noexcept = default;
    ~Snapshot();

    int size() const { return ids_.size(); }
    bool isEmpty() const { return ids_.isEmpty(); }
    const Entry &at(int i) const { return entry(ids_.at(i)); }
    const Entry &first() const { return entry(ids_.first()); }
    const Entry &last() const { return entry(ids_.last()); }
    const_iterator begin() const { return const_iterator(ids_.constData()); }
    const_iterator end() const { return const_iterator(ids_.constData() + ids_.size()); }

    bool operator==(const Snapshot &o) const;
    bool operator!=(const Snapshot &o) const { return !(*this == o); }

  private:
    friend struct SnapshotStore;
    static const Entry &entry(int id);
    QVector<int> ids_;
};

using OwnerKey = QPair<int, int>;

// The entries of a list. For the write and one-shot queues and the read list
// the checks keep a copy as the last checked call left it, brought up to date
// entry by entry (one comparison per entry, no copy of the driver's list):
// while a queue has not changed, the same copy is handed out again and
// comparing it with an earlier one is one pointer comparison.
Snapshot snapshot(const QList<RW_VAR> &list);
// The copy as the last checked call left it, without looking at the queue:
// every call that can change a queue is a checked call.
Snapshot lastSnapshot(const QList<RW_VAR> &list);
// Forgets the copies and the entries they hold (the driver was reset).
void forgetSnapshots();

// The entry of a request.
Entry entryOf(const RW_VAR &request);
// True when a record describes the request of an entry: its owner, range,
// label and node (the values aside).
bool describes(const RW_VAR &record, const Entry &request);

// True when a[aFrom, aFrom + n) equals b[bFrom, bFrom + n).
bool sameEntries(const Snapshot &a, int aFrom, const Snapshot &b, int bFrom, int n);
// True when a equals b without its first `from` entries.
bool sameAsTail(const Snapshot &a, const Snapshot &b, int from);
// True when a is b with its first entry moved to its end.
bool sameAsRotated(const Snapshot &a, const Snapshot &b);

} // namespace fuzz

#endif
