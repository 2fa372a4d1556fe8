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
QSet<OwnerKey> refused;
QSet<OwnerKey> owed;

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
    if (!(status == 2 && refused.contains(OwnerKey(ownerKind, ownerId))))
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

void noteOnceRefused(int ownerKind, int ownerId)
{
    refused.insert(OwnerKey(ownerKind, ownerId));
}

void noteOnceOwed(int ownerKind, int ownerId)
{
    refused.insert(OwnerKey(ownerKind, ownerId));
    owed.insert(OwnerKey(ownerKind, ownerId));
}

void checkRefusalsTold(const char *call)
{
    if (!PLC_driver.callBack)
        return;
    for (const OwnerKey &o : qAsConst(owed)) {
        bool told = false;
        for (const Callback &c : qAsConst(calls))
            told = told || (c.ownerKind == o.first && c.ownerId == o.second && c.status == 2);
        FUZZ_CHECK(told, "%s did not tell owner (%d, %d) that its one-shot read was refused", call,
                   o.first, o.second);
    }
}

void forgetOnceRefused()
{
    refused.clear();
    owed.clear();
}

bool onceRefused(int ownerKind, int ownerId)
{
    return refused.contains(OwnerKey(ownerKind, ownerId));
}

void Call::checkCallbacks(const Snapshot &onceAfter, bool mayCallBack, int allowedStatus,
                          bool refusalsDue)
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
        if (refusalsDue && c.status == 2 && refused.contains(o)) {
            // The refused one-shot read of this owner.
            FUZZ_CHECK(++told[o] == 1, "%s told refused owner (%d, %d) twice", name_, o.first,
                       o.second);
            continue;
        }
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
