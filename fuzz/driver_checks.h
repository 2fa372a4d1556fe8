// Invariants of the driver, checked around every entry-point call a fuzz
// target makes. A broken invariant prints what broke and traps, so libFuzzer
// keeps the input.
//
//   fuzz::Call call;                       // snapshot: queues, image, frames
//   int r = SetRegisterData(...);
//   call.allowWrite(area, address, count); // image bytes this call may change
//   call.endWriteEnqueue(label, mode);     // what it may have done to the queues
//
// The checks describe what the host relies on, not how the driver does it:
// the image changes only inside the range a call names, the queues change
// only in the ways the call allows (a write or one-shot read leaves them only
// through an exchange that ends, a purge after a drop, coalescing with a
// newer write, or, when no frame can carry it, set aside), a local one-shot
// requester whose last block goes is told exactly once, the frames of an
// exchange are well formed and at most two, and the result codes are those
// of the contract.
#ifndef TARVIK_FUZZ_DRIVER_CHECKS_H
#define TARVIK_FUZZ_DRIVER_CHECKS_H

#include "core/tarvik.h"

#include <QtCore/QString>
#include <QtCore/QVector>

#include <cstdint>

namespace fuzz
{

[[noreturn]] void fail(const char *format, ...) __attribute__((format(printf, 1, 2)));

#define FUZZ_CHECK(condition, ...)                                                                 \
    do {                                                                                           \
        if (!(condition))                                                                          \
            ::fuzz::fail(__VA_ARGS__);                                                             \
    } while (0)

// With TARVIK_FUZZ_TRACE set, every checked call is printed on stderr: for
// reading what a crashing input does.
bool tracing();
void trace(const char *format, ...) __attribute__((format(printf, 1, 2)));

// The queue limit of the coalescing and splitting paths.
constexpr int kQueueLimit = 1024;

// True for the codes DataCom returns: 0, 1, 100 and the drop codes.
bool isResultCode(int code);

// What a link or relay frame can carry, from the sizes of its fields: one
// byte of byte address and one of byte count in a link frame, two bytes of
// count in a relay read.
bool linkCanWrite(const RW_VAR &request);
bool linkCanRead(const RW_VAR &request);
bool relayCanRead(const RW_VAR &request);

// The address an address text names, computed from the notation: decimal for
// area types outside 0..4, decimal word and hex bit digit for 0..4; -1 for an
// empty text there and for a bit number beyond the int range.
qint64 expectedAddress(int areaType, const QString &text);

// Registers the recording callback (or none).
void useCallback(bool on);

// One callback the driver made.
struct Callback {
    int tag;
    int ownerKind;
    int ownerId;
    int status;
};

// One queue entry as the checks compare it.
struct Entry {
    QString label;
    int ownerKind, ownerId, rwFlag, nodeId, areaType, address, station, count;
    bool sameRange(const Entry &o) const
    {
        return station == o.station && areaType == o.areaType && address == o.address &&
               count == o.count;
    }
    bool sameOwner(const Entry &o) const
    {
        return ownerKind == o.ownerKind && ownerId == o.ownerId;
    }
    bool operator==(const Entry &o) const
    {
        return label == o.label && ownerKind == o.ownerKind && ownerId == o.ownerId &&
               rwFlag == o.rwFlag && nodeId == o.nodeId && sameRange(o);
    }
    bool operator!=(const Entry &o) const { return !(*this == o); }
};
using Snapshot = QVector<Entry>;
Snapshot snapshot(const QList<RW_VAR> &list);

// The settings record the fuzz targets hand the driver, and how they change
// its words.
COM_INFO &settings();
// Sets word `word` (0..18) of the record.
void setSettingsWord(int word, int value);
// True while the host changed frameTotal or frameIndex during the exchange
// in progress (the frame count checks are then off until it ends).
bool frameWordsChanged();

// Resets the driver to its state after load, with the given record.
void resetDriver();

// Snapshot before one entry-point call and the checks after it.
class Call
{
  public:
    explicit Call(const char *name);

    // Image ranges this call may change, in the units of a request: bits
    // for bit areas, words for word areas.
    void allowWrite(int areaType, qint64 address, qint64 count);
    // The payload of a data reply to head.
    void allowStore(const Protocol &head);

    // Ends of the different kinds of call. Each checks the image, the frames
    // and the queues.
    void endUntouched();                                  // no queue, no image change
    void endWriteEnqueue(const QString &label, int mode); // AddListWriteVar, SetRegisterData
    void endOnceEnqueue(int mode, int ownerKind, int ownerId, int blockSize);
    void endReadListAppend();          // AddListReadVar
    void endReadListBuild(int result); // ReCreatReadVarList
    void endComCommunication(const Protocol *frame);
    void endDataCom(const RW_VAR *returned);

  private:
    void checkImage();
    void checkCallbacks(const Snapshot &onceAfter, bool mayCallBack, int allowedStatus);

    const char *name_;
    bool multiStation_;
    int relayMode_;
    int localNode_;
    Snapshot writes_;
    Snapshot onces_;
    int readListSize_;
    int sendQueueSize_;
    const Protocol *head_;
    QByteArray headFrame_;
    Protocol headCopy_;
    int source_;
    bool frameWordsChanged_;
    QByteArray image_;
    QByteArray hashBytes_;
    struct Span {
        qint64 lo, hi;
    };
    QVector<Span> allowed_;
};

// Checks the frames waiting in sendQueue: at most two, each well formed.
void checkFrames();

} // namespace fuzz

#endif
