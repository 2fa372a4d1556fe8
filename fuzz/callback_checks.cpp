#include "callback_checks.h"

#include "check_report.h"
#include "checked_call.h"
#include "driver_state.h"

#include "core/tarvik.h"
#include "tarvik.h"

#include <QtCore/QHash>
#include <QtCore/QSet>

namespace fuzz
{

namespace
{

QVector<Callback> calls;

void recordCallback(int tag, int ownerKind, int ownerId, int status)
{
    // The driver calls back with listMutex held.
    if (PLC_driver.listMutex.tryLock()) {
        PLC_driver.listMutex.unlock();
        fail("callback (%d, %d, %d) made without the list lock", ownerKind, ownerId, status);
    }
    FUZZ_CHECK(status == 1 || status == 2, "callback status %d", status);
    FUZZ_CHECK(tag == settings().callbackTag, "callback tag %d, settings say %d", tag,
               settings().callbackTag);
    for (const RW_VAR &v : qAsConst(PLC_driver.onceList))
        FUZZ_CHECK(v.ownerKind != ownerKind || v.ownerId != ownerId,
                   "owner (%d, %d) called back while a block of it is still queued", ownerKind,
                   ownerId);
    calls.append({tag, ownerKind, ownerId, status});
    trace("   callback (%d, %d) status %d", ownerKind, ownerId, status);
}

} // namespace

void useCallback(bool on)
{
    RegistCallBackFuncIntf(on ? recordCallback : nullptr, 0);
    trace("-- callback %s", on ? "registered" : "none");
}

const QVector<Callback> &callbacks()
{
    return calls;
}

void clearCallbacks()
{
    calls.clear();
}

void Call::checkCallbacks(const Snapshot &onceAfter, bool mayCallBack, int allowedStatus)
{
    FUZZ_CHECK(mayCallBack || calls.isEmpty(), "%s made %d callbacks", name_, calls.size());
    if (calls.isEmpty() && onceAfter == onces_)
        return;
    QHash<OwnerKey, int> before, after, told;
    QSet<OwnerKey> localGone;
    for (const Entry &e : qAsConst(onces_))
        ++before[OwnerKey(e.ownerKind, e.ownerId)];
    for (const Entry &e : onceAfter)
        ++after[OwnerKey(e.ownerKind, e.ownerId)];
    for (const Callback &c : qAsConst(calls)) {
        const OwnerKey o(c.ownerKind, c.ownerId);
        FUZZ_CHECK(allowedStatus == 0 || c.status == allowedStatus,
                   "%s called back owner (%d, %d) with status %d", name_, o.first, o.second,
                   c.status);
        FUZZ_CHECK(before.contains(o), "%s called back owner (%d, %d) that had nothing queued",
                   name_, o.first, o.second);
        FUZZ_CHECK(!after.contains(o), "owner (%d, %d) called back, still queued", o.first,
                   o.second);
        FUZZ_CHECK(++told[o] == 1, "%s called back owner (%d, %d) twice", name_, o.first, o.second);
    }
    // A local requester whose last block went is told.
    for (const Entry &e : qAsConst(onces_)) {
        const OwnerKey o(e.ownerKind, e.ownerId);
        if (e.nodeId == localNode_ && !after.contains(o))
            localGone.insert(o);
    }
    for (const OwnerKey &o : qAsConst(localGone)) {
        // Only owners one of whose local blocks went (not only another node's).
        int localBefore = 0;
        for (const Entry &e : qAsConst(onces_))
            localBefore +=
                e.ownerKind == o.first && e.ownerId == o.second && e.nodeId == localNode_;
        if (localBefore > 0 && PLC_driver.callBack)
            FUZZ_CHECK(told.contains(o),
                       "%s removed every block of local owner (%d, %d) without telling it", name_,
                       o.first, o.second);
    }
}

} // namespace fuzz
