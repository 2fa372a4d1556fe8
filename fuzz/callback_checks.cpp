#include "callback_checks.h"

#include "check_report.h"
#include "checked_call.h"
#include "driver_state.h"

#include "core/instance/tarvik.h"
#include "tarvik.h"

#include <QtCore/QHash>
#include <QtCore/QSet>

#include <algorithm>

namespace fuzz
{

namespace
{

QVector<Callback> calls;
QSet<OwnerKey> refused;
QSet<OwnerKey> owed;
bool reentering = false;

// Every entry point that takes the list lock, called from inside the
// callback (the driver holds the lock): each returns at once with its
// refusal value and changes nothing.
void callEntryPointsFromCallback()
{
    const Tarvik &d = PLC_driver;
    const int sizes[4] = {d.writeList.size(), d.onceList.size(), d.readList.size(),
                          d.sendQueue.size()};
    RW_VAR r;
    r.areaType = 7;
    r.addrText = QStringLiteral("1");
    r.count = 1;
    r.nodeId = settings().localNode;
    r.label = QStringLiteral("from the callback");
    r.data = QByteArray(2, '\1');
    FUZZ_CHECK(AddListReadVar(&r) == 0, "AddListReadVar from the callback");
    FUZZ_CHECK(AddListWriteVar(&r, 0) == 0, "AddListWriteVar from the callback");
    FUZZ_CHECK(AddListWriteVar(&r, 1) == 0, "AddListWriteVar mode 1 from the callback");
    r.aux1 = 5;
    r.station = settings().stationNo + 1;
    const RW_VAR asked = r;
    FUZZ_CHECK(AddListOnceReadVar(&r, 0) == 0, "AddListOnceReadVar from the callback");
    FUZZ_CHECK(AddListOnceReadVar(&r, 1) == 0, "AddListOnceReadVar mode 1 from the callback");
    FUZZ_CHECK(describes(r, entryOf(asked)) && r.aux1 == asked.aux1 && r.aux2 == asked.aux2,
               "AddListOnceReadVar from the callback rewrote the record");
    VAR_ITEM item{};
    item.areaType = 7;
    item.addrText = QStringLiteral("1");
    item.count = 1;
    QList<VAR_ITEM *> items{&item};
    FUZZ_CHECK(ReCreatReadVarList(&items) == 0, "ReCreatReadVarList from the callback");
    FUZZ_CHECK(ComCommunication() == nullptr, "ComCommunication from the callback");
    QByteArray reply(1, '\6');
    FUZZ_CHECK(DataCom(&reply, 1) == nullptr, "DataCom from the callback");
    QString label = r.label;
    QString text = r.addrText;
    QByteArray values = r.data;
    if (settings().writeMode == 2)
        FUZZ_CHECK(SetRegisterData(label, 7, text, 0, &values, 1, 0, 0) == 0,
                   "SetRegisterData from the callback");
    const int now[4] = {d.writeList.size(), d.onceList.size(), d.readList.size(),
                        d.sendQueue.size()};
    FUZZ_CHECK(std::equal(sizes, sizes + 4, now), "an entry point called from the callback "
                                                  "changed the lists");
}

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
    // An owner told of a failure meanwhile (its other read dropped, say) has
    // been told what its refused read would have told it: once is enough.
    if (status == 2)
        owed.remove(OwnerKey(ownerKind, ownerId));
    calls.append({tag, ownerKind, ownerId, status});
    trace("   callback (%d, %d) status %d", ownerKind, ownerId, status);
    if (reentering)
        callEntryPointsFromCallback();
}

} // namespace

void useCallback(bool on, bool reenter)
{
    RegistCallBackFuncIntf(on ? recordCallback : nullptr, 0);
    reentering = on && reenter;
    trace("-- callback %s%s", on ? "registered" : "none", reentering ? ", calling back in" : "");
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

void dropUntoldRefusals(const Snapshot &before, const Snapshot &after, int localNode)
{
    // With a callback, the status 2 it was told cleared the debt as it came.
    if (PLC_driver.callBack || owed.isEmpty())
        return;
    QSet<OwnerKey> localBefore, stillQueued;
    for (const Entry &e : before)
        if (e.nodeId == localNode)
            localBefore.insert(OwnerKey(e.ownerKind, e.ownerId));
    for (const Entry &e : after)
        stillQueued.insert(OwnerKey(e.ownerKind, e.ownerId));
    // Nor is it reported later: a status 2 for it at the next
    // ComCommunication would be one for an owner with nothing queued.
    for (auto it = owed.begin(); it != owed.end();) {
        if (localBefore.contains(*it) && !stillQueued.contains(*it)) {
            refused.remove(*it);
            it = owed.erase(it);
        } else {
            ++it;
        }
    }
}

void checkRefusalsTold(const char *call)
{
    // No callback to tell: the refusals reported now are dropped, not kept
    // for one registered later (forgetOnceRefused follows).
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
        // Held back while the report of a refused read is due; a read of
        // another node's that was refused is never reported, holds nothing
        // back, and the owner's own reads that went out are told as usual.
        FUZZ_CHECK(c.status != 1 || !owed.contains(o),
                   "%s told owner (%d, %d) status 1 with the refusal of its read not yet told",
                   name_, o.first, o.second);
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
        // An owner with a refused read is told of the refusal, later.
        if (localBefore > 0 && PLC_driver.callBack && !refused.contains(o))
            FUZZ_CHECK(told.contains(o),
                       "%s removed every block of local owner (%d, %d) without telling it", name_,
                       o.first, o.second);
    }
}

} // namespace fuzz
