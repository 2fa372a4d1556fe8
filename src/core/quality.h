// Where each value of the register image came from.
//
// One 64-bit record per element of the image (a word of a word area, a byte
// of eight bits of a bit area) and per per-station cell:
//
//   bits  0..47  stamp: the time of the last good reply that stored the
//                element, in milliseconds of the monotonic clock, + 1;
//                0 while no reply has stored it since load
//   bits 48..55  unconfirmed: set by the host and neither read back nor
//                acknowledged since; one bit per bit of a byte (bit 48 for
//                bit 0), bit 48 alone for a word
//   bits 56..63  lost: showing a write that was dropped or purged, in the
//                same places
//
// A reply that stores an element writes its stamp and clears both masks in
// one store. Each image, the single-station arrays and the per-station
// cells, keeps its own records, as each keeps its own values, and each keeps
// the dropped exchanges of its stations: an element is uncertain while its
// stamp is not after its station's last drop.
//
// Every function here runs with imageMutex held, but clockNow().
#ifndef TARVIK_CORE_QUALITY_H
#define TARVIK_CORE_QUALITY_H

#include "areas/area_table.h"
#include "tarvik_quality.h"
#include "tarvik_records.h"

#include <QtCore/QHash>
#include <QtCore/QVector>

#include <algorithm>
#include <iterator>

namespace quality
{

using Stamp = quint64;

constexpr int kStampBits = 48;
constexpr quint64 kStampMask = (quint64(1) << kStampBits) - 1;
constexpr int kUnconfirmedShift = 48;
constexpr int kLostShift = 56;

// Milliseconds of the monotonic clock, + 1: never 0. One reading per
// DataCom call that stores or drops, never one per element.
Stamp clockNow();

// The dropped exchanges of one station (or of the single-station image):
// the stamp of the last, and of the last few to count them by.
struct Drops {
    static constexpr unsigned kKept = TARVIK_QUALITY_FAILURES_COUNTED;
    Stamp last = 0;
    quint32 total = 0;
    Stamp recent[kKept] = {};

    void add(Stamp stamp);
    // Drops at stamp `from` or later, up to kKept.
    quint32 since(Stamp from) const;
};

// Elements of the single-station image, all areas in turn.
constexpr int imageElementsTotal()
{
    int n = 0;
    for (int a = 0; a < areas::kAreaTypes; ++a)
        n += areas::imageElements(a);
    return n;
}

struct Records {
    quint64 image[imageElementsTotal()] = {};
    QVector<quint64> cells; // by the cell's position in extendList
    Drops singleDrops;
    QHash<int, Drops> stationDrops;
    // The stamps of the last store and the last drop, of either image: a
    // store is stamped after any drop, a drop not before any store, so that
    // two events in one millisecond keep their order (see storeStamp).
    Stamp lastStore = 0;
    Stamp lastDrop = 0;

    // As after load: nothing stored, set or dropped. Inline, as the
    // instance's reset (core/instance_reset.h) that calls it.
    void reset()
    {
        std::fill(std::begin(image), std::end(image), quint64(0));
        cells = QVector<quint64>();
        singleDrops = Drops();
        stationDrops = QHash<int, Drops>();
        lastStore = 0;
        lastDrop = 0;
    }
};

// The record of element 0 of areaType's array in Records::image; null for
// an area outside 0..9.
quint64 *imageRecords(int areaType);

// The record of extendList's cell at index, added (as never stored) when
// the list has grown since. A list cleared behind the driver's back clears
// the records.
quint64 &cellRecord(int index);

// Stamps of the events below, taken from one clock reading.
Stamp storeStamp(Stamp now);

// A good reply stored n elements of areaType's array from `first`.
void storedImage(int areaType, qint64 first, qint64 n, Stamp stamp);
// A good reply stored a cell; `emptied` when it cleared it instead (the
// reply was too short to hold it).
void storedCell(int index, Stamp stamp, bool emptied);

// The host set `count` bits or words from `address` of the single-station
// image (values already written, clipped by the caller to what was written).
void hostSetImage(int areaType, qint64 address, qint64 count);
// The host set a cell: subMask the bits of a bit cell (bit 0 for a word).
void hostSetCell(int index, quint8 subMask);

// A write the controller acknowledged: its elements that still show its
// values are the controller's now (words get the stamp; a byte of bits
// keeps its stamp, since its other bits were not read). relay: it went as a
// relay frame (count bits), else a link frame (one bit, for a bit area).
void writeAcknowledged(const RW_VAR &write, bool multiStation, bool relay, Stamp stamp);
// A write dropped or purged: its elements still showing its values and
// set by the host show a value the controller does not have.
void writeLost(const RW_VAR &write, bool multiStation);

// An exchange with the station was dropped.
void dropped(bool multiStation, int station, Stamp now);

// The quality of a range; false for input GetRegisterData would refuse or
// an area outside 0..9.
bool ofRange(RANGE_QUALITY &out, bool multiStation, int station, int areaType, int address,
             int count, Stamp now);

} // namespace quality

#endif
