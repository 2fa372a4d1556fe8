// What became of the requests the host handed to the driver.
//
// The host gives its own writes and one-shot reads owner kinds of their own
// and a fresh owner id each, and watches what the driver reports:
//   - the finished request DataCom returns (a copy of the request, with its
//     result code) when an exchange ends, good or dropped;
//   - the callback, when an owner's last one-shot read block is done;
//   - a dropped exchange, after which the driver purges its write and
//     one-shot queues (in multi-station operation only the dropped
//     request's station).
// For writes it keeps a mirror of the driver's write queue, updated by the
// driver's own rule (lists::plainPlace): a new write replaces a waiting write
// of its range behind the head (the old one is never sent: superseded) only
// when no write queued after that one overlaps the range; otherwise it is
// appended. A screen write is queued whole or not at all. Not thread-safe: the caller holds
// the host's driver lock around every call, as around the driver calls
// whose effects it mirrors.
#ifndef TARVIK_HOST_REQUEST_TRACKER_H
#define TARVIK_HOST_REQUEST_TRACKER_H

#include "tarvik_records.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QHash>
#include <QtCore/QJsonObject>
#include <QtCore/QList>
#include <QtCore/QSet>
#include <QtCore/QString>

// The tracker also keeps which blocks of the cyclic read list have had a
// good reply at least once, and for the whole line when an exchange last
// ended well and how many were dropped since. How true each value in the
// image is, the driver says itself (value_state.h); what it cannot see, a
// lost port, is kept here.

// Owner kinds of the host's own requests; the driver's cyclic reads carry 0.
constexpr int writeOwnerKind = 2;
constexpr int readOwnerKind = 3;

struct RangeKey {
    int station = 0;
    int area = 0;
    int address = 0;
    int count = 0;

    bool operator==(const RangeKey &o) const
    {
        return station == o.station && area == o.area && address == o.address && count == o.count;
    }
};
uint qHash(const RangeKey &key, uint seed = 0);

// The fields of a finished request that tell whose it was.
struct FinishedRequest {
    int ownerKind = 0;
    int ownerId = 0;
    int rwFlag = 0;
    RangeKey range;
    int result = 0;
};

enum class Outcome {
    Pending,
    Done,       // acknowledged / answered with a good reply
    Superseded, // replaced in the queue by a later write to the same range
    Purged,     // removed from the queue after another exchange was dropped
    Refused,    // the driver did not queue it (bad address, area or count)
    QueueFull,  // not queued: the write did not fit whole in the write queue
    Failed,     // its own exchange was dropped (a failure code) or status 2
};
const char *outcomeName(Outcome outcome); // "done", "superseded", ...

struct PieceState {
    int writeId = 0;
    RangeKey range;
    Outcome outcome = Outcome::Pending;
    int code = 0;
};

// How the exchanges of one station (or of the whole line) have gone.
struct LineHealth {
    qint64 lastGoodMs = -1;          // end of the last good exchange; -1: none yet
    qint64 droppedSinceGood = 0;     // exchanges dropped after it (or since the start)
    qint64 longestWithoutGoodMs = 0; // longest gap between good exchanges so far
    qint64 dropped = 0;              // every dropped exchange

    bool failing() const { return droppedSinceGood > 0; }
    // The longest gap including the one that is still open at nowMs.
    qint64 longestGapMs(qint64 nowMs) const;
};

class RequestTracker
{
  public:
    RequestTracker() { clock.start(); }

    void setMultiStation(bool on) { multiStation = on; }
    bool isMultiStation() const { return multiStation; }

    // The cyclic read list: entries built, entries answered at least once.
    void setCyclicEntries(int entries) { cyclicCount = entries; }
    int cyclicEntries() const { return cyclicCount; }
    int cyclicAnswered() const { return blocks.size(); }
    bool allCyclicAnswered() const { return blocks.size() >= cyclicCount; }
    // Exchanges of the read list that ended, good or dropped.
    qint64 cyclicFinished() const { return cyclicDone; }

    // Milliseconds since the tracker was made (the session's start): the
    // time of every entry below.
    qint64 nowMs() const { return clock.elapsed(); }
    // The whole line.
    const LineHealth &lineHealth() const { return line; }
    // The port was lost: nothing in the image is known to be true any more
    // until a good reply brings it again. lastPortLossMs is -1 before.
    void onPortLost() { portLossMs = nowMs(); }
    qint64 lastPortLossMs() const { return portLossMs; }

    // A write the host is about to hand to SetRegisterData: its owner id.
    int newWrite() { return ++lastWriteId; }
    // Entries of the write queue that the pieces of one write would take:
    // the pieces that replace no waiting write (the pieces' ranges are
    // disjoint, so none changes another's place).
    int entriesNeeded(const QList<RangeKey> &pieces) const;
    // Whether the write queue has room for them, as SetRegisterData judges
    // it: a write that only replaces needs none.
    bool fitsWhole(const QList<RangeKey> &pieces) const;
    // Records the pieces SetRegisterData queued for write id, in the order it
    // queued them, or, when it refused the write, marks them all not queued:
    // queue_full when the mirror has no room for them, refused otherwise.
    void queueWrite(int writeId, const QList<RangeKey> &pieces, bool accepted);
    // The queue length SetRegisterData reported, to check the mirror.
    void checkQueueLength(int reported);

    // A one-shot read handed to AddListOnceReadVar: its owner id, and what
    // the driver did with it (false: not queued).
    int newRead() { return ++lastReadId; }
    void queueRead(int readId, int station, bool accepted);

    // The callbacks of one DataCom call come after its finished request.
    void onCallback(int ownerKind, int ownerId, int status);
    void onFinished(const FinishedRequest &request, bool dropped);

    Outcome writeOutcome(int writeId, int *code = nullptr) const;
    QList<PieceState> writePieces(int writeId) const;
    Outcome readOutcome(int readId, int *status = nullptr) const;
    bool writesSettled(const QList<int> &writeIds) const;
    bool readsSettled(const QList<int> &readIds) const;

    int mirroredQueueLength() const { return queue.size(); }
    // The mirror's entries, head first.
    QList<PieceState> mirroredQueue() const;
    // Times the driver's reports did not fit the mirror (should stay 0).
    int mismatches() const { return mismatchCount; }

    // {"writes": {"done": n, ...}, "reads": {...}, "mirrorMismatches": n}
    QJsonObject toJson() const;
    QString summary() const;

  private:
    struct ReadState {
        int station = 0;
        Outcome outcome = Outcome::Pending;
        int status = 0;    // the callback's status, or the code of its own dropped exchange
        bool told = false; // its callback came
    };

    void purge(int station);

    void noteExchange(LineHealth *health, bool good, qint64 now);

    bool multiStation = false;
    int cyclicCount = 0;
    qint64 cyclicDone = 0;
    QElapsedTimer clock;
    // Blocks of the read list that have had a good reply, by range
    // (address and count in the driver's units: words, or the first bit
    // and a number of bytes).
    QSet<RangeKey> blocks;
    LineHealth line;
    int lastWriteId = 0;
    int lastReadId = 0;
    QList<PieceState> pieces;    // every piece ever queued, by piece index
    QList<int> queue;            // mirror of the driver's write queue: piece indexes
    QList<RW_VAR> queueRanges;   // the same entries' ranges, for lists::plainPlace
    QHash<int, ReadState> reads; // by owner id
    int mismatchCount = 0;
    qint64 portLossMs = -1;
};

#endif
