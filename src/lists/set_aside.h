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

// Adds n entries of station to counts.
void addStation(StationCounts &counts, int station, quint32 n);
// Takes the counts of `gone` off `from`, dropping stations left with none.
void removeStations(StationCounts &from, const StationCounts &gone);

// Brings the store in step with entries appended to readList since it was
// last in step.
void followAppends(Store &a, const QList<RW_VAR> &readList);

// Puts every entry back into readList in its place in the ring, and empties
// the store.
void putBack(Store &a, QList<RW_VAR> &readList);

// Before a choice, while entries are set aside: takes in the entries
// appended to readList since the last call, and puts every entry back in
// its place when relay or blockSize differ from the settings they were
// judged under. Inline: the scheduler makes this call on every choice.
inline void follow(Store &a, QList<RW_VAR> &readList, bool relay, int blockSize)
{
    followAppends(a, readList);
    if (a.count > 0 && (relay != a.relayKey || blockSize != a.blockSizeKey))
        putBack(a, readList);
}

// Counts every entry of `counts` `times` over through counted(station, n).
template <typename Count>
void countEach(Count &counted, const StationCounts &counts, quint32 times = 1)
{
    for (const StationCount &c : counts)
        counted(c.station, c.count * times);
}

// The read list's turn, while entries are set aside: passes those ahead of
// the head, at most `most` of them, and returns how many (0 when the head is
// next). Counts each through counted(station, n), n entries of station at a
// time, as a request no frame carries. *last becomes the entry that is the
// request of the call's last choice when this pass made that choice, else
// null. A template, so that the caller's count is inlined into the pass.
template <typename Count>
int passOver(Store &a, const QList<RW_VAR> &readList, int most, Count counted, const RW_VAR **last)
{
    *last = nullptr;
    if (a.count == 0 || most <= 0)
        return 0;
    if (readList.isEmpty()) {
        // Round the ring: whole turns by the stations' counts, then the
        // entries of the last part turn one by one.
        const QList<RW_VAR> &ring = a.ring.entries;
        const int n = ring.size();
        countEach(counted, a.ring.stations, quint32(most / n));
        int at = a.passed;
        for (int i = 0; i < most % n; ++i) {
            counted(ring.at(at).station, 1);
            at = at + 1 == n ? 0 : at + 1;
        }
        a.passed = at;
        *last = &ring.at(at == 0 ? n - 1 : at - 1);
        return most;
    }
    Run &run = a.runs.front();
    const int ahead = run.entries.size() - a.passed;
    if (ahead == 0)
        return 0;
    const int k = qMin(ahead, most);
    if (k == ahead) {
        if (a.passed == 0) {
            countEach(counted, run.stations);
        } else {
            StationCounts rest = run.stations;
            removeStations(rest, a.passedStations);
            countEach(counted, rest);
        }
        a.passedStations = run.stations;
    } else {
        for (int i = a.passed; i < a.passed + k; ++i) {
            const RW_VAR &v = run.entries.at(i);
            counted(v.station, 1);
            addStation(a.passedStations, v.station, 1);
        }
    }
    a.passed += k;
    // The head is chosen next unless this was the call's last choice or a
    // queue takes its turn first; either way the entry passed last is the
    // request of the last choice until another is copied.
    if (k == most)
        *last = &run.entries.at(a.passed - 1);
    return k;
}

// The head of readList yielded no frame under relay and blockSize: it leaves
// readList for the store, in its place in the ring, passed.
void setAsideHead(Store &a, QList<RW_VAR> &readList, bool relay, int blockSize);

// Before the head of readList is turned to the end, while entries are set
// aside.
void readListTurned(Store &a, const QList<RW_VAR> &readList);

} // namespace set_aside

#endif
