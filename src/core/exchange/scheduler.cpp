// Choice of the next exchange: up to five writes, then up to five one-shot
// reads, then one entry of the cyclic read list.
#include "core/diagnostics/diagnostics.h"
#include "core/exchange/frame_builders.h"
#include "core/exchange/outcomes.h"
#include "core/exchange/request_copy.h"
#include "core/instance/driver_lock.h"
#include "core/instance/entry_work.h"
#include "core/instance/settings.h"
#include "core/instance/tarvik.h"
#include "core/lists/once_owners.h"
#include "core/lists/set_aside.h"
#include "core/lists/write_queue.h"
#include "lists/list_nodes.h"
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

// exchangeRequest = request, right after request was built. When it was
// built into frames only its numbers are copied: the last frame lends its
// texts as it leaves the queue (frame_queue::removeFirst), and its data is
// never read again (DataCom reports none). A request that yielded no frame
// is copied whole, as the request of the last choice.
inline __attribute__((always_inline)) void takeRequest(Tarvik &d, const RW_VAR &request)
{
    if (d.sendQueue.isEmpty()) {
        request_copy::copy(d.exchangeRequest, request);
        return;
    }
    request_copy::copyNumbers(d.exchangeRequest, request);
    d.kept.frames.setLender(&d.sendQueue.constLast());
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
        set_aside::setAsideHead(d, s.relay(), s.blockSize);
        break;
    }
}

// Chooses and builds one exchange; returns the number of choices made, 0
// when nothing was chosen (nothing to send, or the pause after the queues'
// runs). The chosen request is copied into exchangeRequest once built
// (takeRequest): DataCom judges the exchange against that copy, whatever
// happens to the lists meanwhile. The read list's turn may instead pass
// entries set aside ahead of its head, as many choices as it passes
// entries: at most `left`, and one alone while a queue waits for the turn
// each such choice gives it; `passed` is then true.
int chooseOnce(Tarvik &d, COM_INFO &ci, bool relay, int left, Source &chosen, bool &passed)
{
    passed = false;
    if (!d.writeList.isEmpty() && d.writeRun <= kRunLimit) {
        chosen = FromWriteQueue;
        d.source = chosen;
        buildWrite(d, relay);
        takeRequest(d, d.writeList.constFirst());
        ++d.writeRun;
        return 1;
    }
    if (!d.onceList.isEmpty() && d.onceRun <= kRunLimit) {
        chosen = FromOnceQueue;
        d.source = chosen;
        const RW_VAR &head = d.onceList.constFirst();
        buildRead(d, head, relay);
        takeRequest(d, head);
        ++d.onceRun;
        return 1;
    }
    if (readListEntries(d) > 0) {
        chosen = FromReadList;
        d.source = chosen;
        d.exchangeReadGeneration = d.readListGeneration;
        d.writeRun = 0;
        d.onceRun = 0;
        const bool queued = !d.writeList.isEmpty() || !d.onceList.isEmpty();
        const int over = d.readAside.count > 0 ? set_aside::passOver(d, queued ? 1 : left) : 0;
        if (over > 0) {
            passed = true;
            return over;
        }
        const RW_VAR &head = d.readList.constFirst();
        buildRead(d, head, relay);
        takeRequest(d, head);
        return 1;
    }
    d.writeRun = 0;
    d.onceRun = 0;
    ci.cycleDone = 1;
    return 0;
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
    s.blockSize = settingsWord(ci->blockSize);
    DriverLock lock(d.listMutex);
    // Between exchanges, so no block of a refused owner is under way.
    if (!d.refusedOnceOwners.isEmpty())
        reportRefusedOwners(d, s);
    if (d.readAside.count > 0)
        set_aside::follow(d, s.relay(), s.blockSize);
    // Every unbuildable request leaves its list or is set aside, so after
    // this many choices every entry has had its chance.
    int left = d.writeList.size() + d.onceList.size() + readListEntries(d) + 1;
    // The queue is empty, so no frame of it lends texts; a lender left over
    // from a reset is forgotten before any choice names a request.
    d.kept.frames.forgetLender();
    while (left > 0) {
        Source chosen;
        bool passed;
        const int made = chooseOnce(d, *ci, s.relay(), left, chosen, passed);
        if (made == 0 || !d.sendQueue.isEmpty())
            break;
        left -= made;
        if (!passed)
            setAsideUnbuildable(d, s, chosen);
    }
    if (!d.sendQueue.isEmpty())
        diag::exchangeQueued(d);
    return d.sendQueue.isEmpty() ? nullptr : &d.sendQueue.first();
}

} // namespace

TARVIK_WORK_INLINED Protocol *entry::communicate(Tarvik &d)
{
    return ::communicate(d);
}

extern "C" Protocol *ComCommunication()
{
    return communicate(PLC_driver);
}
