// The cyclic read list built from the host's screen variables, into the
// records kept from the list the last rebuild replaced.
#ifndef TARVIK_LISTS_READ_LIST_H
#define TARVIK_LISTS_READ_LIST_H

#include "tarvik_records.h"

#include <QtCore/QList>

#include <mutex>

namespace read_list
{

// The records of the list that the last swap took out of readList, kept for
// the next build to write its requests into. A rebuild of a large list then
// allocates and frees no record: freeing the old list after building the
// new one would cost about as much as the build, as the allocator folds
// thousands of small free chunks together when the list's large array is
// freed, and later allocations split them up again. The price is one more
// list's records held between rebuilds. Rebuilds run without listMutex, on
// any thread, so the store has a lock of its own. The instance holds the
// store among the memory it keeps across a reset (Tarvik::kept).
class SpareRecords
{
  public:
    // Moves the kept records into the empty `list`.
    void takeInto(QList<RW_VAR> &list)
    {
        std::lock_guard<std::mutex> guard(mutex_);
        list.swap(kept_);
    }

    // Keeps the records of `list`, which gets what was kept before: nothing,
    // unless another rebuild has kept a list in the meantime.
    void keep(QList<RW_VAR> &list)
    {
        std::lock_guard<std::mutex> guard(mutex_);
        kept_.swap(list);
    }

    // Frees the kept records.
    void release()
    {
        QList<RW_VAR> kept;
        keep(kept);
    }

    // Records kept, for tests.
    int kept()
    {
        std::lock_guard<std::mutex> guard(mutex_);
        return kept_.size();
    }

  private:
    std::mutex mutex_;
    QList<RW_VAR> kept_;
};

// The host's settings words a build decides on, each read once by the caller
// for the whole build.
struct BuildSettings {
    int blockSize; // at least 1
    int stationNo;
    int relayMode;
    int localNode;
};

// A request of the list before its range, station and texts are set.
RW_VAR requestTemplate(const BuildSettings &s);

// Single-station mode: every variable cut into blocks, the blocks of each
// area ordered by address and merged into requests of at most the block
// size, all of them of the settings' station. Writes into the records `out`
// holds and leaves exactly the built requests in it.
void buildSingleStation(const QList<VAR_ITEM *> &items, const BuildSettings &s, QList<RW_VAR> &out);

// Multi-station mode: each variable cut into blocks in the host's order, a
// block added only when the list holds none of the same station, area,
// address and count. Writes into `out` as buildSingleStation does.
void buildMultiStation(const QList<VAR_ITEM *> &items, const BuildSettings &s, QList<RW_VAR> &out);

} // namespace read_list

#endif
