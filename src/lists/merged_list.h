// The merged multi-station read list, chosen by the host with
// MergeStationReads: its build and what each of its requests covers.
//
// The plain multi-station build makes one request per block of each
// variable. The merged build takes the same blocks, gathers them by station
// and area, orders them by address and merges neighbouring, overlapping or
// nearby ones into one request while it stays within the block size, as
// the single-station build does for its one station. Every merged request
// keeps the ranges of the blocks it was made of (its Coverage): its reply
// is stored into those cells only, so the cells of a gap read in passing
// are neither created nor stamped, and the per-station image ends up with
// the same cells, values and quality records as the plain list leaves.
#ifndef TARVIK_LISTS_MERGED_LIST_H
#define TARVIK_LISTS_MERGED_LIST_H

#include "tarvik_records.h"

#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QVector>

#include <atomic>

namespace merged_list
{

// Cells [first, end) of one area: words, or bytes of eight bits.
struct Span {
    int first;
    int end;
};

// The blocks each merged request of one read list covers, by the request's
// station, area, address and count (unique within one merged list).
class Coverage
{
  public:
    bool isEmpty() const { return requests_.isEmpty(); }
    // Inline, as the instance's reset is.
    void clear()
    {
        requests_.clear();
        spans_.clear();
        generation = 0;
    }
    void swap(Coverage &other);

    // Adds a request whose blocks cover spans, in ascending order.
    void add(const RW_VAR &request, const QVector<Span> &spans);

    // The spans of request, or null with *n 0 when it is none of the list's.
    const Span *find(const RW_VAR &request, int *n) const;

    // The generation of the read list these requests are in
    // (Tarvik::readListGeneration).
    quint32 generation = 0;

  private:
    struct Range {
        int first; // in spans_
        int n;
    };
    QHash<quint64, Range> requests_;
    QVector<Span> spans_;
};

// The member of the instance (Tarvik::mergedReads).
struct State {
    // What MergeStationReads last set: read once by each rebuild.
    std::atomic<int> wanted{0};
    // Of the list readList holds, when a merged build made it; empty
    // otherwise. Replaced under listMutex and imageMutex both, read by the
    // reply store under imageMutex.
    Coverage coverage;

    // As right after load: merging off, no merged list. Inline, as the
    // instance's reset is.
    void reset()
    {
        wanted.store(0, std::memory_order_relaxed);
        coverage.clear();
    }
};

// Builds the merged read list of items into out (emptied first), each
// request the template with its range, station, area and the texts of the
// item whose block opened it; the blocks each request covers go into
// coverage (emptied first). blockSize is at least 1.
void build(const QList<VAR_ITEM *> &items, qint64 blockSize, const RW_VAR &requestTemplate,
           QList<RW_VAR> &out, Coverage &coverage);

} // namespace merged_list

#endif
