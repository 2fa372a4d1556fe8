// The set-aside store of the read list's entries no frame carries
// (set_aside.h).
#include "lists/set_aside.h"

#include "lists/list_nodes.h"

#include <utility>

namespace set_aside
{

void addStation(StationCounts &counts, int station, quint32 n)
{
    for (StationCount &c : counts) {
        if (c.station == station) {
            c.count += n;
            return;
        }
    }
    counts.append({station, n});
}

void removeStations(StationCounts &from, const StationCounts &gone)
{
    for (const StationCount &g : gone) {
        for (int i = 0; i < from.size(); ++i) {
            if (from[i].station != g.station)
                continue;
            from[i].count -= g.count;
            if (from[i].count == 0)
                from.remove(i);
            break;
        }
    }
}

namespace
{

void addStations(StationCounts &to, const StationCounts &from)
{
    for (const StationCount &c : from)
        addStation(to, c.station, c.count);
}

// Moves the first n entries of `from` to the end of `to`, without copies.
void moveFirst(QList<RW_VAR> &from, int n, QList<RW_VAR> &to)
{
    for (int i = 0; i < n; ++i)
        list_nodes::append(to, list_nodes::takeFirst(from));
}

// `front` followed by `back`, left in `back`: the shorter list's nodes move.
void join(Run &front, Run &back)
{
    if (front.entries.size() <= back.entries.size()) {
        list_nodes::spliceInFront(back.entries, front.entries);
    } else {
        moveFirst(back.entries, back.entries.size(), front.entries);
        back.entries.swap(front.entries);
    }
    addStations(back.stations, front.stations);
    front = Run();
}

} // namespace

// Puts every entry back into readList in its place in the ring, the head's
// run ahead of the head and its passed entries at the end, behind it.
void putBack(Store &a, QList<RW_VAR> &readList)
{
    QList<RW_VAR> whole;
    if (readList.isEmpty()) {
        QList<RW_VAR> &ring = a.ring.entries;
        QList<RW_VAR> behind;
        moveFirst(ring, a.passed, behind);
        moveFirst(ring, ring.size(), whole);
        moveFirst(behind, behind.size(), whole);
    } else {
        QList<RW_VAR> behind;
        moveFirst(a.runs.front().entries, a.passed, behind);
        for (Run &run : a.runs) {
            moveFirst(run.entries, run.entries.size(), whole);
            list_nodes::append(whole, list_nodes::takeFirst(readList));
        }
        moveFirst(behind, behind.size(), whole);
    }
    readList.swap(whole);
    a.clear();
}

// Brings the store in step with entries appended to readList since it was
// last in step. An appended entry sits in the ring just before the head,
// behind the entries of the head's run already passed in this turn: those
// become the run of the first appended entry.
void followAppends(Store &a, const QList<RW_VAR> &readList)
{
    const int size = readList.size();
    if (a.count == 0 || size == a.listed) {
        a.listed = size;
        return;
    }
    if (size < a.listed) {
        // readList was replaced without a rebuild (only the instance's own
        // code replaces it, and clears the store then): what was set aside
        // belonged to the list that is gone.
        a.clear();
        a.listed = size;
        return;
    }
    Run first;
    if (a.listed == 0) {
        // Every entry was in the ring, its next one first.
        moveFirst(a.ring.entries, a.passed, a.ring.entries);
        first = std::move(a.ring);
        a.ring = Run();
    } else {
        Run &head = a.runs.front();
        moveFirst(head.entries, a.passed, first.entries);
        first.stations = a.passedStations;
        removeStations(head.stations, a.passedStations);
    }
    a.passed = 0;
    a.passedStations.clear();
    a.runs.push_back(std::move(first));
    a.runs.resize(size_t(size));
    a.listed = size;
}

void setAsideHead(Store &a, QList<RW_VAR> &readList, bool relay, int blockSize)
{
    if (a.count == 0) {
        a.relayKey = relay;
        a.blockSizeKey = blockSize;
        a.runs.clear();
        a.runs.resize(size_t(readList.size()));
        a.passed = 0;
        a.passedStations.clear();
    }
    RW_VAR *const head = list_nodes::takeFirst(readList);
    const int station = head->station;
    Run passed = std::move(a.runs.front());
    a.runs.pop_front();
    list_nodes::append(passed.entries, head);
    addStation(passed.stations, station, 1);
    ++a.count;
    a.listed = readList.size();
    if (readList.isEmpty()) {
        // The whole ring is set aside, and every entry of it passed in this
        // turn: the ring starts again at its first entry.
        a.ring = std::move(passed);
        a.runs.clear();
        a.passed = 0;
        a.passedStations.clear();
        return;
    }
    a.passed = passed.entries.size();
    a.passedStations = passed.stations;
    join(passed, a.runs.front());
}

void readListTurned(Store &a, const QList<RW_VAR> &readList)
{
    if (a.count == 0)
        return;
    followAppends(a, readList);
    if (a.runs.size() > 1) {
        a.runs.push_back(std::move(a.runs.front()));
        a.runs.pop_front();
    }
    a.passed = 0;
    a.passedStations.clear();
}

} // namespace set_aside
