// Where a new write goes in the write queue, and an index that answers it
// without scanning the queue.
//
// The rule: a new write replaces a waiting write of its range (station, area,
// address, count) in place only when no write queued after that place
// overlaps the range, so every unit ends with the value written last. The
// head is never replaced: its exchange may be under way. Otherwise the new
// write goes to the end. Equivalently: the newest write behind the head that
// overlaps the new one decides; the new write takes its place when it has
// the same range, and goes to the end when it has another or none overlaps.
//
// plainPlace() states the rule as a scan of the queue and is the reference.
// WriteIndex gives the same answer in O(log n): one screen write of 1,024
// bits would otherwise scan up to a thousand entries for each bit under the
// list lock. The equivalence of the two is tested over random sequences.
#ifndef TARVIK_LISTS_WRITE_INDEX_H
#define TARVIK_LISTS_WRITE_INDEX_H

#include "tarvik_records.h"

#include <QtCore/QList>
#include <QtCore/QtGlobal>

#include <cstddef>
#include <map>
#include <utility>
#include <vector>

namespace lists
{

// Equal station, area, address and count: the writes that coalesce.
inline bool sameWriteRange(const RW_VAR &a, const RW_VAR &b)
{
    return a.station == b.station && a.areaType == b.areaType && a.address == b.address &&
           a.count == b.count;
}

// Units a write covers: count from its address, and at least one (a bit
// write sets the bit at its address whatever its count).
inline qint64 writeStart(const RW_VAR &w)
{
    return w.address;
}
inline qint64 writeEnd(const RW_VAR &w)
{
    return qint64(w.address) + qMax(w.count, 1);
}

// Same station and area, and ranges that share a unit.
inline bool writesOverlap(const RW_VAR &a, const RW_VAR &b)
{
    return a.station == b.station && a.areaType == b.areaType && writeStart(a) < writeEnd(b) &&
           writeStart(b) < writeEnd(a);
}

// The position in queue that a coalescing write replaces, or -1 when it is
// appended: the rule above by a plain scan from the end. The reference for
// WriteIndex.
inline int plainPlace(const QList<RW_VAR> &queue, const RW_VAR &write)
{
    for (int i = queue.size() - 1; i >= 1; --i) {
        if (writesOverlap(queue.at(i), write))
            return sameWriteRange(queue.at(i), write) ? i : -1;
    }
    return -1;
}

// For every unit of every (station, area) that a queued write covers, the
// newest queued write covering it, as runs of units ("spans") in one ordered
// map. The newest write overlapping a new one owns a span inside the new
// write's range; the new write replaces that entry only when the entry has
// the same range and owns the whole range as one span.
//
// Entries are numbered in queue order (seq); position = seq - head's seq.
// Changes of the queue go through the functions below, which change the
// queue and the index together; the instance's reset replaces the index
// with a new one as it empties the list. The one change made elsewhere, a
// test's support emptying the list directly, is noticed by the queue's size
// and the addresses of its first and last entries (QList keeps each entry
// of this size in a node of its own), and the index is built anew. That
// check is no guard against any direct edit: one that keeps the size and
// both end nodes (removeLast, then append into the freed node) goes unseen,
// so nothing else may touch the list directly.
class WriteIndex
{
  public:
    // Same answer as plainPlace(queue, write).
    int place(const QList<RW_VAR> &queue, const RW_VAR &write);

    void append(QList<RW_VAR> &queue, const RW_VAR &write);
    void replace(QList<RW_VAR> &queue, int position, const RW_VAR &write);
    void removeHead(QList<RW_VAR> &queue);
    // The queue becomes `entries` (swapped in); the index is built anew.
    void replaceAll(QList<RW_VAR> &queue, QList<RW_VAR> &entries);
    void clear(QList<RW_VAR> &queue);

    // Spans held, for tests and benchmarks.
    int spanCount() const { return int(spans_.size()); }

  private:
    // (station, area) and the first unit of a span.
    using Key = std::pair<quint64, qint64>;
    struct Span {
        qint64 end; // one past the last unit
        quint64 seq;
    };

    using Spans = std::map<Key, Span>;

    void sync(const QList<RW_VAR> &queue);
    void rebuild(const QList<RW_VAR> &queue);
    void remember(const QList<RW_VAR> &queue);
    void paint(const RW_VAR &write, quint64 seq);
    void splitAt(quint64 group, qint64 unit);
    Spans::iterator dropSpan(Spans::iterator it);
    void addSpan(Spans::iterator hint, const Key &key, const Span &span);
    void releaseSpareNodes();

    // The nodes of spans that went, up to kSpareNodes, taken again for new
    // spans: while the queue holds writes, each piece sent would otherwise
    // free a node and each piece queued allocate one. They are freed when
    // the queue runs empty and by rebuild() (and so clear()), so that an
    // idle queue's index holds no node; the vector keeps its room for
    // kSpareNodes, reserved when the first node is kept.
    static constexpr std::size_t kSpareNodes = 256;

    Spans spans_;
    std::vector<Spans::node_type> spareNodes_;
    quint64 headSeq_ = 0; // seq of queue position 0
    quint64 nextSeq_ = 0; // seq the next appended entry gets
    int size_ = 0;
    const RW_VAR *first_ = nullptr;
    const RW_VAR *last_ = nullptr;
};

} // namespace lists

#endif
