/*
 * Records the global driver's queues, settings and head frame when a Call is constructed, and
 * holds the driver to that record once the entry point has returned. Anything that changes the
 * driver between construction and the entry point is therefore blamed on the call under test.
 */
#include "checked_call.h"

#include "callback_checks.h"

#include "core/instance/tarvik.h"

namespace fuzz
{

// Keeps the name pointer without copying the text, so it must outlive the Call. Members initialise
// in declaration order: multiStation_ has to stay declared ahead of image_, which is built from
// it.
Call::Call(const char *name)
    : name_(name), multiStation_(settings().multiStation != 0), relayMode_(settings().relayMode),
      localNode_(settings().localNode), writes_(lastSnapshot(PLC_driver.writeList)),
      onces_(lastSnapshot(PLC_driver.onceList)), reads_(lastSnapshot(PLC_driver.readList)),
      sendQueueSize_(PLC_driver.sendQueue.size()),
      head_(PLC_driver.sendQueue.isEmpty() ? nullptr : &PLC_driver.sendQueue.first()),
      source_(PLC_driver.source), frameWordsChanged_(frameWordsChanged()), image_(multiStation_)
{
    // head_ points into the driver's own queue, where the call may remove or rewrite the frame;
    // the copies still show it as it was before.
    if (head_) {
        headFrame_ = head_->frame;
        headCopy_ = *head_;
    }
    // The callback record is shared by all calls; without this, callbacks of an earlier call would
    // fail the check in endUntouched.
    clearCallbacks();
    if (tracing()) {
        const COM_INFO &ci = settings();
        trace("-- %s: writes %d, once %d, read list %d, frames %d, source %d, retry %d/%d, "
              "frame %d/%d, multi %d, relay %d",
              name, writes_.size(), onces_.size(), reads_.size(), sendQueueSize_, source_,
              ci.retryCount, ci.retryLimit, ci.frameIndex, ci.frameTotal, ci.multiStation,
              ci.relayMode);
        for (const Entry &e : qAsConst(onces_))
            trace("   once owner (%d, %d) node %d station %d area %d address %d count %d",
                  e.ownerKind, e.ownerId, e.nodeId, e.station, e.areaType, e.address, e.count);
        for (const Entry &e : qAsConst(writes_))
            trace("   write %s owner (%d, %d) station %d area %d address %d count %d",
                  qPrintable(e.label), e.ownerKind, e.ownerId, e.station, e.areaType, e.address,
                  e.count);
        // Prints at most 32 bytes of the frame, as up to 64 hex digits.
        if (head_)
            trace("   head frame %s replyLen %d, var node %d rw %d area %d address %d count %d",
                  headFrame_.left(32).toHex().constData(), headCopy_.replyLen, headCopy_.var.nodeId,
                  headCopy_.var.rwFlag, headCopy_.var.areaType, headCopy_.var.address,
                  headCopy_.var.count);
    }
}

void Call::endUntouched()
{
    checkImage();
    checkFrames();
    FUZZ_CHECK(snapshot(PLC_driver.writeList) == writes_, "%s changed the write queue", name_);
    FUZZ_CHECK(snapshot(PLC_driver.onceList) == onces_, "%s changed the one-shot queue", name_);
    FUZZ_CHECK(snapshot(PLC_driver.readList) == reads_, "%s changed the read list", name_);
    // Compares the length only: one frame swapped for another passes this line.
    FUZZ_CHECK(PLC_driver.sendQueue.size() == sendQueueSize_, "%s changed sendQueue", name_);
    FUZZ_CHECK(callbacks().isEmpty(), "%s made a callback", name_);
}

} // namespace fuzz
