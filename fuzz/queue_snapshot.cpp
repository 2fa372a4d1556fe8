#include "queue_snapshot.h"

#include "check_report.h"

#include "core/tarvik.h"

#include <algorithm>

namespace fuzz
{

namespace
{

// Texts and values the copy still shares with the driver's record are
// equal without comparing their characters.
bool sameText(const QString &a, const QString &b)
{
    return a.constData() == b.constData() ? a.size() == b.size() : a == b;
}

bool sameBytes(const QByteArray &a, const QByteArray &b)
{
    return a.constData() == b.constData() ? a.size() == b.size() : a == b;
}

bool matches(const Entry &e, const RW_VAR &v)
{
    return e.address == v.address && e.count == v.count && e.areaType == v.areaType &&
           e.station == v.station && e.ownerKind == v.ownerKind && e.ownerId == v.ownerId &&
           e.rwFlag == v.rwFlag && e.nodeId == v.nodeId && sameText(e.label, v.label) &&
           sameBytes(e.data, v.data);
}

Snapshot takeSnapshot(const QList<RW_VAR> &list)
{
    Snapshot s;
    s.reserve(list.size());
    for (const RW_VAR &v : list)
        s.append(entryOf(v));
    return s;
}

// The copies of the write and one-shot queues and of the read list. Rewriting an entry of a copy
// that an earlier snapshot still shares detaches it first, so the earlier
// snapshot keeps what it saw.
Snapshot writeCopy;
Snapshot onceCopy;
Snapshot readCopy;

Snapshot *copyOf(const QList<RW_VAR> &list)
{
    if (&list == &PLC_driver.writeList)
        return &writeCopy;
    if (&list == &PLC_driver.onceList)
        return &onceCopy;
    if (&list == &PLC_driver.readList)
        return &readCopy;
    return nullptr;
}

void bringUpToDate(Snapshot &copy, const QList<RW_VAR> &list)
{
    const int n = list.size();
    // Entries gone from the front (an exchange ended, a purge): find the
    // shift that lines the rest up before comparing entry by entry.
    int shift = 0;
    if (n < copy.size() && n > 0) {
        const int most = copy.size() - n;
        while (shift <= most && !matches(qAsConst(copy).at(shift), list.at(0)))
            ++shift;
        if (shift > most)
            shift = 0;
    }
    if (shift > 0)
        copy.erase(copy.begin(), copy.begin() + shift);
    // The read list's head moved to its end (a read exchange ended).
    if (n == copy.size() && n > 1 && !matches(qAsConst(copy).at(0), list.at(0)) &&
        matches(qAsConst(copy).at(1), list.at(0)) && matches(qAsConst(copy).at(0), list.at(n - 1)))
        std::rotate(copy.begin(), copy.begin() + 1, copy.end());
    const int common = qMin(n, copy.size());
    for (int i = 0; i < common; ++i)
        if (!matches(qAsConst(copy).at(i), list.at(i)))
            copy[i] = entryOf(list.at(i));
    if (copy.size() > n)
        copy.resize(n);
    for (int i = common; i < n; ++i)
        copy.append(entryOf(list.at(i)));
}

} // namespace

Entry entryOf(const RW_VAR &v)
{
    return {v.label,    v.ownerKind, v.ownerId, v.rwFlag, v.nodeId,
            v.areaType, v.address,   v.station, v.count,  v.data};
}

bool describes(const RW_VAR &v, const Entry &e)
{
    return e.address == v.address && e.count == v.count && e.areaType == v.areaType &&
           e.station == v.station && e.ownerKind == v.ownerKind && e.ownerId == v.ownerId &&
           e.rwFlag == v.rwFlag && e.nodeId == v.nodeId && e.label == v.label;
}

Snapshot snapshot(const QList<RW_VAR> &list)
{
    Snapshot *copy = copyOf(list);
    if (!copy)
        return takeSnapshot(list);
    bringUpToDate(*copy, list);
    return *copy;
}

Snapshot lastSnapshot(const QList<RW_VAR> &list)
{
    Snapshot *copy = copyOf(list);
    if (!copy)
        return takeSnapshot(list);
    FUZZ_CHECK(copy->size() == list.size(), "a queue changed outside a checked call");
    return *copy;
}

void forgetSnapshots()
{
    writeCopy = Snapshot();
    onceCopy = Snapshot();
    readCopy = Snapshot();
}

bool sameEntries(const Snapshot &a, int aFrom, const Snapshot &b, int bFrom, int n)
{
    if (aFrom < 0 || bFrom < 0 || n < 0 || aFrom + n > a.size() || bFrom + n > b.size())
        return false;
    return std::equal(a.begin() + aFrom, a.begin() + aFrom + n, b.begin() + bFrom);
}

bool sameAsTail(const Snapshot &a, const Snapshot &b, int from)
{
    return from >= 0 && from <= b.size() && a.size() == b.size() - from &&
           sameEntries(a, 0, b, from, a.size());
}

bool sameAsRotated(const Snapshot &a, const Snapshot &b)
{
    const int n = b.size();
    return a.size() == n && (n == 0 || (sameEntries(a, 0, b, 1, n - 1) && a.last() == b.first()));
}

} // namespace fuzz
