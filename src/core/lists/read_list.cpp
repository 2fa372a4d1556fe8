// The cyclic read list on the instance: ReCreatReadVarList builds the list
// of the host's screen variables (lists/read_list.h, or the merged build of
// lists/merged_list.h) and puts it in place of readList.
//
// A rebuild builds its list without listMutex and only swaps it in under the
// lock (swapInReadList), so the exchange thread and the screens wait for a
// swap, never for a build. The old list leaves the lock whole; its records
// are kept for the next build to write into (read_list::SpareRecords).
#include "lists/read_list.h"
#include "core/instance/driver_lock.h"
#include "core/instance/entry_work.h"
#include "core/instance/host_callback.h"
#include "core/instance/settings.h"
#include "core/instance/tarvik.h"
#include "core/lists/merged_reads.h"
#include "tarvik.h"

#include <atomic>

namespace
{

// The settings words a build decides on, of the one reading of the call.
read_list::BuildSettings buildSettings(const Settings &s)
{
    return read_list::BuildSettings{s.blockSize, s.stationNo, s.relayMode, s.localNode};
}

// Puts the built list in place of readList as one step, under listMutex, and
// leaves the old list in `built` for the caller to free after the lock is
// released. A rebuild with items restarts the read cycle. Returns the size of
// the list this call built.
//
// Rebuilds may run at the same time on several threads. Each call takes a
// number as it begins (Tarvik::rebuildsBegun); the list of the call that
// began last is the one that stays. A call overtaken by a later one that has
// already swapped its list in (Tarvik::listedRebuild) is dropped at its
// swap, as if it had run just before that later call.
int swapInReadList(Tarvik &driver, QList<RW_VAR> &built, merged_list::Coverage &coverage,
                   quint64 rebuild, bool restartCycle, COM_INFO &info)
{
    const int size = built.size();
    set_aside::Store setAside; // the old list's entries set aside, freed after the lock
    DriverLock lock(driver.listMutex);
    if (rebuild > driver.listedRebuild) {
        driver.listedRebuild = rebuild;
        driver.readList.swap(built);
        setAside.swap(driver.readAside);
        readListReplaced(driver);
        merged_list::install(driver, coverage);
    }
    if (restartCycle) {
        driver.cyclePos = 0;
        info.cycleDone = 0;
    }
    return size;
}

} // namespace

namespace entry
{

int rebuildReadList(Tarvik &driver, const QList<VAR_ITEM *> *items)
{
    COM_INFO *const info = driver.comInfo;
    if (!items || !info || insideHostCallback())
        return 0;
    const quint64 rebuild = driver.rebuildsBegun.fetch_add(1, std::memory_order_relaxed) + 1;

    // Built here without any lock, in the records the last rebuild kept;
    // after the swap it holds the old list, whose records are kept in turn.
    // Whatever it holds then is freed as it goes out of scope, after the lock
    // is released.
    QList<RW_VAR> list;
    // What a merged list's requests cover; the old one's after the swap.
    merged_list::Coverage coverage;
    // The list is built on one reading of the settings: a block size read
    // again after the check could be 0 by then.
    const Settings s = readSettings(*info);
    const bool build = !items->isEmpty() && s.blockSize >= 1;
    if (build) {
        driver.kept.readRecords.takeInto(list);
        const read_list::BuildSettings b = buildSettings(s);
        if (s.multi() && merged_list::wanted(driver))
            merged_list::build(*items, b.blockSize, read_list::requestTemplate(b), list, coverage);
        else if (s.multi())
            read_list::buildMultiStation(*items, b, list);
        else
            read_list::buildSingleStation(*items, b, list);
    }
    const int size = swapInReadList(driver, list, coverage, rebuild, !items->isEmpty(), *info);
    driver.kept.readRecords.keep(list);
    return size;
}

} // namespace entry

extern "C" int ReCreatReadVarList(QList<VAR_ITEM *> *items)
{
    return entry::rebuildReadList(PLC_driver, items);
}
