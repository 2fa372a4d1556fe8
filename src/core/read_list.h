// The read list's records kept between rebuilds (ReCreatReadVarList).
#ifndef TARVIK_CORE_READ_LIST_H
#define TARVIK_CORE_READ_LIST_H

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
// store (Tarvik::kept, core/instance/kept_memory.h).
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

} // namespace read_list

#endif
