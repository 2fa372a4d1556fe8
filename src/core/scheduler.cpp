// Choice of the next exchange: up to five writes, then up to five one-shot
// reads, then one entry of the cyclic read list.
#include "core/diagnostics.h"
#include "core/driver_lock.h"
#include "core/frame_builders.h"
#include "core/list_nodes.h"
#include "core/once_owners.h"
#include "core/outcomes.h"
#include "core/request_copy.h"
#include "core/settings.h"
#include "core/tarvik.h"
#include "core/write_queue.h"
#include "tarvik.h"

namespace
{

constexpr int kRunLimit = 4; // a queue is passed over once its counter is above this

using outcomes::FromOnceQueue;
using outcomes::FromReadList;
using outcomes::FromWriteQueue;
using outcomes::Source;

void buildRead(Tarvik &d, const RW_VAR &request, bool relay)
{
    if (relay)
        frame_builders::relayRead(d, request);
    else
        frame_builders::read(d, request);
}

// The head of the write queue, in the frames of the mode.
void buildWrite(Tarvik &d, bool relay)
{
    if (relay) {
        // A link piece queued before the host switched to relay mode may be
        // longer than one relay frame carries: it is cut into relay pieces
        // first, never sent with a length byte that cannot state its length.
        write_queue::cutHeadForRelay(d);
        frame_builders::relayWrite(d, d.writeList.first());
    } else {
        frame_builders::write(d, d.writeList.first());
    }
}

// A request that yielded no frame leaves the head of its list, so that one
// bad entry cannot stop everything queued behind it. A one-shot read takes
// every other block of its owner with it, and a local owner is told once
// that its read failed.
void setAsideUnbuildable(Tarvik &d, const Settings &s, Source source)
{
    switch (source) {
    case FromWriteQueue:
        diag::requestWithoutFrame(d, d.writeList.first());
        write_queue::removeHead(d);
        break;
    case FromOnceQueue: {
        const RW_VAR head = d.onceList.first();
        diag::requestWithoutFrame(d, head);
        // The owner is told when any of its blocks was the local node's,
        // so a local read behind another node's unbuildable block of the
        // same owner does not vanish unreported.
        if (removeOwnerBlocks(d.onceList, head.ownerKind, head.ownerId, s.localNode))
            notifyOwner(d, s, head.ownerKind, head.ownerId, kOnceFailed);
        break;
    }
    case FromReadList:
        diag::requestWithoutFrame(d, d.readList.first());
        list_nodes::rotateFirstToEnd(d.readList);
        break;
    }
}

// Chooses and builds one exchange; returns false when nothing was chosen
// (nothing to send, or the pause after the queues' runs). The chosen request
// is copied into exchangeRequest once built: DataCom judges the exchange
// against that copy, whatever happens to the lists meanwhile.
bool chooseOnce(Tarvik &d, COM_INFO &ci, bool relay, Source &chosen)
{
    if (!d.writeList.isEmpty() && d.writeRun <= kRunLimit) {
        chosen = FromWriteQueue;
        d.source = chosen;
        buildWrite(d, relay);
        request_copy::copy(d.exchangeRequest, d.writeList.first());
        ++d.writeRun;
        return true;
    }
    if (!d.onceList.isEmpty() && d.onceRun <= kRunLimit) {
        chosen = FromOnceQueue;
        d.source = chosen;
        buildRead(d, d.onceList.first(), relay);
        request_copy::copy(d.exchangeRequest, d.onceList.first());
        ++d.onceRun;
        return true;
    }
    if (!d.readList.isEmpty()) {
        chosen = FromReadList;
        d.source = chosen;
        buildRead(d, d.readList.first(), relay);
        request_copy::copy(d.exchangeRequest, d.readList.first());
        d.exchangeReadGeneration = d.readListGeneration;
        d.writeRun = 0;
        d.onceRun = 0;
        return true;
    }
    d.writeRun = 0;
    d.onceRun = 0;
    ci.cycleDone = 1;
    return false;
}

Protocol *communicate(Tarvik &d)
{
    COM_INFO *ci = d.comInfo;
    if (!ci || insideHostCallback())
        return nullptr;

    // A frame of the exchange under way (its second frame, or one sent
    // again) comes straight from sendQueue without the list lock: only this
    // thread touches sendQueue, and this path reads nothing else that the
    // lock guards. The lists, the refused owners and the counters are read
    // only when a new exchange is chosen, below.
    if (!d.sendQueue.isEmpty())
        return &d.sendQueue.first();

    // Every choice of this call is made on one reading of the settings words
    // it uses, and of no other.
    Settings s;
    s.relayMode = settingsWord(ci->relayMode);
    s.localNode = settingsWord(ci->localNode);
    s.callbackTag = settingsWord(ci->callbackTag);
    DriverLock lock(d.listMutex);
    // Between exchanges, so no block of a refused owner is under way.
    if (!d.refusedOnceOwners.isEmpty())
        reportRefusedOwners(d, s);
    // Every unbuildable request leaves its list or moves to its end, so
    // after this many choices every entry has had its chance.
    const int choices = d.writeList.size() + d.onceList.size() + d.readList.size() + 1;
    for (int i = 0; i < choices; ++i) {
        Source chosen;
        if (!chooseOnce(d, *ci, s.relay(), chosen) || !d.sendQueue.isEmpty())
            break;
        setAsideUnbuildable(d, s, chosen);
    }
    if (!d.sendQueue.isEmpty())
        diag::exchangeQueued(d);
    return d.sendQueue.isEmpty() ? nullptr : &d.sendQueue.first();
}

} // namespace

extern "C" Protocol *ComCommunication()
{
    return communicate(PLC_driver);
}
