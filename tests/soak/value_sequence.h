// The values the soak's screens write, and the check of every value a
// screen reads during the run.
//
// Each range's writes carry the numbers 1, 2, 3, ... of that range's own
// sequence, given out under the host's lock in the order of the
// SetRegisterData calls, so the driver queues and sends a range's writes in
// that order and the controller only ever moves forward in it (a range is
// written to one station only, see soak_run.cpp). A word range
// codes its number through an invertible mix keyed by the range: the bit
// patterns vary like random values, and another range's value decodes to a
// number far out of place. All zeros is number 0, the controller's start
// value (a number that would code to zeros is skipped). A bit range
// alternates: odd numbers set the bit, even ones clear it.
//
// A value shown must be that of a number between the range's floor for the
// station, taken before the read, and the last number given out, taken after
// it. The floor is raised when a read of the station ends well: its values
// are at least those of the writes confirmed before it started. In
// single-station mode it is also raised to each write the controller
// confirms: the image took that value when the write went out, and nothing
// older can come back after it. Not so in multi-station mode: a write
// queued while the link was good and sent after another station's failed
// reply goes into the image neither time, and a bit write shows only once a
// read has filled the bit's byte; there the image catches up at the next
// read, so only reads raise the floor. So a stale value, an old one after a
// newer confirmed one, is caught as well as a value never written; a bit is
// checked whenever the floor is the last number given out, when only one
// value is possible (counted as decisive).
//
// The state is of fixed size per range and station, however long the soak
// runs, so that the resident-size check of the run measures the driver and
// the host, not this bookkeeping: a set of every value written and shown
// grew by about 40 bytes a write.
#ifndef TARVIK_SOAK_VALUE_SEQUENCE_H
#define TARVIK_SOAK_VALUE_SEQUENCE_H

#include "write_ledger.h"

#include <QtCore/QByteArray>
#include <QtCore/QJsonObject>
#include <QtCore/QVector>

#include <atomic>
#include <memory>
#include <mutex>

class ValueSequences
{
  public:
    ValueSequences(const QVector<Slot> &ranges, int stations);

    // The values a range's number codes to: one byte for a bit, two a word,
    // low byte first. Number 0 is all zeros.
    static QByteArray valuesOf(const Slot &range, int slot, quint32 number);

    // Under the host's lock, in the order of the writes' SetRegisterData
    // calls. False when a one-word range has given out its 65,535 numbers.
    bool next(int slot, quint32 *number, QByteArray *values);

    // Under the host's lock: the write of number to station was confirmed.
    void confirmed(int slot, int station, quint32 number);
    // Under the host's lock: the last number confirmed of each range, kept
    // when an exchange starts and handed to readEnded when it was a read.
    void confirmedNumbers(QVector<quint32> *out) const;
    void readEnded(const RW_VAR &read, const QVector<quint32> &confirmedAtStart);

    // From any thread without the host's lock, around a screen's read of
    // station's image that covers the ranges `inside`: their floors before
    // the read, then the check of values[i], range inside[i]'s part of it.
    void floors(const QVector<int> &inside, int station, QVector<quint32> *out) const;
    void check(const QVector<int> &inside, int station, const QVector<quint32> &floors,
               const QVector<QByteArray> &values);

    // {"values", "bits", "decisiveBits", "unexplained", "examples": [...]}
    QJsonObject toJson() const;

  private:
    int index(int slot, int station) const { return (station - 1) * ranges.size() + slot; }
    bool validStation(int station) const { return station >= 1 && station <= stations; }

    QVector<Slot> ranges;
    int stations;
    std::unique_ptr<std::atomic<quint32>[]> issued;        // by range
    std::unique_ptr<std::atomic<quint32>[]> confirmedLast; // by range
    std::unique_ptr<std::atomic<quint32>[]> stationFloors; // by station and range
    std::atomic<long> values{0};
    std::atomic<long> bits{0};
    std::atomic<long> decisiveBits{0};
    std::atomic<long> unexplainedCount{0};
    mutable std::mutex examplesLock;
    struct Example {
        int slot;
        int station;
        QJsonObject json;
    };
    QVector<Example> examples; // the first of each of a few ranges, under examplesLock
};

#endif
