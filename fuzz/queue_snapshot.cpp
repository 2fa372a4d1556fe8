#include "queue_snapshot.h"

#include "core/tarvik.h"

namespace fuzz
{

namespace
{

Snapshot takeSnapshot(const QList<RW_VAR> &list)
{
    Snapshot s;
    s.reserve(list.size());
    for (const RW_VAR &v : list)
        s.append({v.label, v.ownerKind, v.ownerId, v.rwFlag, v.nodeId, v.areaType, v.address,
                  v.station, v.count});
    return s;
}

// The last snapshot of one of the driver's queues and a shared copy of the
// list it was taken from: while the driver has not changed the list (it
// still shares the copy's data), the snapshot is handed out again, and
// comparing two equal snapshots is one pointer comparison.
struct QueueView {
    QList<RW_VAR> copy;
    Snapshot snap;
};

QueueView writeView;
QueueView onceView;

} // namespace

Snapshot snapshot(const QList<RW_VAR> &list)
{
    QueueView *view = &list == &PLC_driver.writeList  ? &writeView
                      : &list == &PLC_driver.onceList ? &onceView
                                                      : nullptr;
    if (!view)
        return takeSnapshot(list);
    if (!list.isSharedWith(view->copy)) {
        view->copy = list;
        view->snap = takeSnapshot(list);
    }
    return view->snap;
}

} // namespace fuzz
