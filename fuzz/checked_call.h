// One entry-point call a fuzz target makes, checked against the driver's
// invariants:
//
//   fuzz::Call call("SetRegisterData");    // state before: queues, image, frames
//   int r = SetRegisterData(...);
//   call.allowWrite(area, address, count); // image bytes this call may change
//   call.endWriteEnqueue(label, mode);     // what it may have done to the queues
//
// The checks describe what the host relies on, not how the driver does it:
// the image changes only inside the range a call names (image_checks.h), the
// queues change only in the ways the call allows (a write or one-shot read
// leaves them only through an exchange that ends, a purge after a drop,
// coalescing with a newer write, or, when no frame can carry it, set aside:
// queue_checks.cpp, exchange_checks.cpp), a local one-shot requester whose
// last block goes is told exactly once (callback_checks.h), the frames of an
// exchange are well formed and at most two (frame_checks.h), and the result
// codes are those of the contract (contract.h).
#ifndef TARVIK_FUZZ_CHECKED_CALL_H
#define TARVIK_FUZZ_CHECKED_CALL_H

#include "check_report.h"
#include "contract.h"
#include "driver_state.h"
#include "exchange_log.h"
#include "frame_checks.h"
#include "image_checks.h"
#include "queue_snapshot.h"

#include "tarvik_records.h"

namespace fuzz
{

class Call
{
  public:
    explicit Call(const char *name);

    // Image ranges this call may change, in the units of a request: bits
    // for bit areas, words for word areas.
    void allowWrite(int areaType, qint64 address, qint64 count)
    {
        image_.allowWrite(areaType, address, count);
    }
    // The payload of a data reply to head.
    void allowStore(const Protocol &head) { image_.allowStore(head); }

    // Ends of the different kinds of call. Each checks the image, the frames
    // and the queues.
    void endUntouched();                                  // no queue, no image change
    void endWriteEnqueue(const QString &label, int mode); // AddListWriteVar, SetRegisterData
    // AddListOnceReadVar of `request` as the host passed it (the driver
    // rewrites the record).
    void endOnceEnqueue(int mode, const RW_VAR &request, int blockSize);
    void endReadListAppend();          // AddListReadVar
    void endReadListBuild(int result); // ReCreatReadVarList
    void endComCommunication(const Protocol *frame);
    void endDataCom(const RW_VAR *returned);

  private:
    void checkImage() { image_.check(name_); }
    void checkCallbacks(const Snapshot &onceAfter, bool mayCallBack, int allowedStatus,
                        bool refusalsDue = false);
    void checkOnceWhole(const RW_VAR &request, const Snapshot &after, int blockSize);
    void checkEnd(const RW_VAR *returned, const ExchangeSeen &finished, bool good,
                  const Snapshot &writes, const Snapshot &onces, const Snapshot &reads);

    const char *name_;
    bool multiStation_;
    int relayMode_;
    int localNode_;
    Snapshot writes_;
    Snapshot onces_;
    Snapshot reads_;
    int sendQueueSize_;
    const Protocol *head_;
    QByteArray headFrame_;
    Protocol headCopy_;
    int source_;
    bool frameWordsChanged_;
    ImageGuard image_;
};

} // namespace fuzz

#endif
