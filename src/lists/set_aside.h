// Read-list entries no frame can carry, held aside so that the scheduler
// does not walk past them on every call.
//
// The read list is a ring: the scheduler serves its head and DataCom turns
// the served entry to the end. An entry that yields no frame used to be
// turned to the end as well, so each choice met it again once per turn of
// the list. Such entries now leave readList for this store, each run of them
// held in front of the entry it preceded in the ring (runs[i] precedes
// readList[i]), or, when no entry of readList is left, as one ring of its own.
// The order of the whole ring is kept: put back, every entry is where it
// would have been.
//
// A turn past a run costs what its stations are, not what its entries are:
// each run keeps how many of its entries belong to each station, and the
// unbuildable counters are raised by those counts, exactly as often as the
// entries would have been met. While the write queue or the one-shot queue
// waits, the entries are passed one per choice, as they were met before,
// since each such choice gives those queues their turn again.
//
// Whether an entry yields a frame depends on the frame kind (relayMode) and
// is judged under the settings of the call that set it aside; the store is
// keyed by the relay flag and the block size it was filled under, and the
// first call under other settings puts every entry back in its place to be
// judged again. Appends (AddListReadVar) are noticed by the list's size.
// A rebuild and the instance's reset empty the store with the list.
//
// The store and these functions know no instance and take no lock: the
// caller hands them the store and the read list it belongs to, and holds
// the lock that guards both (listMutex).
#ifndef TARVIK_LISTS_SET_ASIDE_H
#define TARVIK_LISTS_SET_ASIDE_H

#include "tarvik_records.h"

#include <QtCore/QList>
#include <QtCore/QVector>

#include <deque>

namespace set_aside
{

// How many of a run's entries are of one station.
struct StationCount {
    int station;
    quint32 count;
};
using StationCounts = QVector<StationCount>;

// Entries set aside next to each other in the ring, in ring order.
struct Run {
    QList<RW_VAR> entries;
    StationCounts stations;
};

struct Store {
    // runs[i] precedes readList[i]; empty while nothing is set aside or
    // readList is empty.
    std::deque<Run> runs;
    // Every entry set aside, when readList holds none.
    Run ring;
    // Entries held here, in runs and ring together.
    int count = 0;
    // Entries of runs.front() passed in the turn under way (they are behind
    // the head now), or the ring's next entry.
    int passed = 0;
    StationCounts passedStations; // of those entries
    // readList's size when the store was last brought in step with it.
    int listed = 0;
    // The settings the entries were judged under.
    bool relayKey = false;
    int blockSizeKey = 0;

    void clear()
    {
        runs.clear();
        ring = Run();
        count = 0;
        passed = 0;
        passedStations.clear();
        listed = 0;
    }

    void swap(Store &other)
    {
        runs.swap(other.runs);
        ring.entries.swap(other.ring.entries);
        ring.stations.swap(other.ring.stations);
        std::swap(count, other.count);
        std::swap(passed, other.passed);
        passedStations.swap(other.passedStations);
        std::swap(listed, other.listed);
        std::swap(relayKey, other.relayKey);
        std::swap(blockSizeKey, other.blockSizeKey);
    }
};

// Where the entries passed over are counted: each is met as a request no
// frame carries, `n` of them of `station` at a time.
class Unbuildable
{
  public:
    virtual void count(int station, quint32 n) = 0;

  protected:
    ~Unbuildable() = default;
};

// Before a choice, while entries are set aside: takes in the entries
// appended to readList since the last call, and puts every entry back in
// its place when relay or blockSize differ from the settings they were
// judged under.
void follow(Store &a, QList<RW_VAR> &readList, bool relay, int blockSize);

// The read list's turn, while entries are set aside: passes those ahead of
// the head, at most `most` of them, and returns how many (0 when the head is
// next). Counts each in `counted` by its station. *last becomes the entry
// that is the request of the call's last choice, when this pass made that
// choice (it passed `most`), else null.
int passOver(Store &a, const QList<RW_VAR> &readList, int most, Unbuildable &counted,
             const RW_VAR **last);

// The head of readList yielded no frame under relay and blockSize: it leaves
// readList for the store, in its place in the ring, passed.
void setAsideHead(Store &a, QList<RW_VAR> &readList, bool relay, int blockSize);

// Before the head of readList is turned to the end, while entries are set
// aside.
void readListTurned(Store &a, const QList<RW_VAR> &readList);

} // namespace set_aside

#endif
