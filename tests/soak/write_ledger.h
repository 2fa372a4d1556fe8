// What became of every write and one-shot read the soak host made, from what
// the driver reports: the finished request DataCom returns when an exchange
// ends (good or dropped), the purge of the queues after a drop, and the
// callback of one-shot reads.
//
// The ledger mirrors the driver's write queue by the driver's own rule
// (lists::plainPlace): a write replaces a waiting entry of its range behind
// the head (the old one is superseded and never sent) only when no entry
// queued after it overlaps the range; anything else is appended while the
// queue holds fewer than 1024 (a write that needs an entry of a full queue
// is refused: queueFull). A finished write must be the mirror's head;
// every disagreement is counted as a mismatch. A confirmed write is told to
// the value sequences, whose check of the values shown it may raise. Not
// thread-safe: the caller holds its own lock around each driver call and the
// ledger call after it.
#ifndef TARVIK_SOAK_WRITE_LEDGER_H
#define TARVIK_SOAK_WRITE_LEDGER_H

#include "tarvik_records.h"

#include <QtCore/QHash>
#include <QtCore/QJsonObject>
#include <QtCore/QList>
#include <QtCore/QSet>
#include <QtCore/QVector>

// Owner kinds of the soak's requests; the driver's cyclic reads carry 0.
constexpr int kWriteOwnerKind = 2;
constexpr int kReadOwnerKind = 3;

// A range the screens write, always whole: one bit, or one or two words.
struct Slot {
    int area;
    int address;
    int count;
};

class ValueSequences;

enum class Fate { Pending, Confirmed, Failed, Purged, Superseded, Refused, QueueFull };
const char *fateName(Fate fate); // "confirmed", "failed", ...

class WriteLedger
{
  public:
    WriteLedger(const QVector<Slot> &ranges, bool multiStation, ValueSequences *sequences);

    // A write about to be made (number `number` of its range's sequence,
    // see value_sequence.h) and what SetRegisterData returned for it.
    int newWrite() { return ++lastWrite; }
    void writeQueued(int id, int slot, int station, quint32 number, const QByteArray &values,
                     int returned);

    // A one-shot read about to be queued and what AddListOnceReadVar returned.
    int newRead() { return ++lastRead; }
    void readQueued(int id, int returned);
    void callback(int ownerKind, int ownerId, int status);

    // An exchange ended: DataCom's finished request and its code.
    void exchangeEnded(const RW_VAR &finished, int code);

    bool settled() const { return queue.isEmpty() && pendingReads.isEmpty(); }
    int mismatches() const { return mismatchCount; }

    // Counts by fate and, per slot, the values of the writes sent since the
    // last confirmed one (that one included), in the order their exchanges
    // ended, with their fate.
    QJsonObject toJson() const;

  private:
    struct Waiting {
        int id;
        int slot;
        int station;
        quint32 number;
        QByteArray values;
    };
    struct Sent {
        QByteArray values;
        Fate fate;
    };

    void settle(const Waiting &w, Fate fate);

    QVector<Slot> ranges;
    bool multiStation;
    ValueSequences *sequences;
    int lastWrite = 0;
    int lastRead = 0;
    QList<Waiting> queue;
    QList<RW_VAR> queuedRanges; // the same entries' ranges, for lists::plainPlace
    QVector<QList<Sent>> sent;  // by slot
    QHash<int, int> writeFates; // by Fate
    QSet<int> pendingReads;
    int readsDone = 0;
    int readsFailed = 0;
    int readsRefused = 0;
    int readsIssued = 0;
    int unknownCallbacks = 0;
    int writesIssued = 0;
    int mismatchCount = 0;
};

#endif
