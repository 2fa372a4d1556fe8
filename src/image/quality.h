// Where each value of the register image came from.
//
// One 64-bit record per element of the image (a word of a word area, a byte
// of eight bits of a bit area) and per per-station cell:
//
//   bits  0..47  stamp: the time of the last good reply that stored the
//                element, in ticks of 1/1024 s of the monotonic clock, + 1;
//                0 while no reply has stored it since load (48 bits of
//                ticks last 8,700 years)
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
#ifndef TARVIK_IMAGE_QUALITY_H
#define TARVIK_IMAGE_QUALITY_H

#include "areas/area_table.h"
#include "tarvik_quality.h"
#include "tarvik_records.h"

#include <QtCore/QHash>
#include <QtCore/QVector>

#include <algorithm>
#include <ctime>
#include <iterator>

#if defined(__x86_64__) && defined(__SSE2__)
#include <emmintrin.h>
#endif

struct RegisterImage;

namespace quality
{

using Stamp = quint64;

constexpr int kStampBits = 48;
constexpr quint64 kStampMask = (quint64(1) << kStampBits) - 1;
constexpr int kUnconfirmedShift = 48;
constexpr int kLostShift = 56;

// The monotonic clock in ticks of 1/1024 s, + 1: never 0. A tick is a
// binary millisecond, so that a reading is a shift and an add where
// milliseconds would take a division on every store; ages are turned into
// milliseconds when the host asks (ticksToMs). One reading per DataCom call
// that stores, acknowledges or drops, never one per element.
inline Stamp clockNow()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    // nanoseconds * 1024 / 10^9, as a multiplication by 1024 / 10^9 in
    // 40-bit fixed point (1125899 / 2^40, rounded down so that no second reaches the
    // next one's first tick; exact to 1 part in 10^6).
    const Stamp fraction = (Stamp(quint32(t.tv_nsec)) * 1125899u) >> 40;
    return (Stamp(t.tv_sec) << 10) + fraction + 1;
}

// Milliseconds in a number of ticks, rounded down.
constexpr quint64 ticksToMs(quint64 ticks)
{
    return ticks / 1024 * 1000 + ticks % 1024 * 1000 / 1024;
}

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
// Where each area's records begin in Records::image.
struct ImageOffsets {
    int of[areas::kAreaTypes + 1] = {};
    constexpr ImageOffsets()
    {
        for (int a = 0; a < areas::kAreaTypes; ++a)
            of[a + 1] = of[a] + areas::imageElements(a);
    }
};
constexpr ImageOffsets kImageOffsets;

struct Records {
    quint64 image[kImageOffsets.of[areas::kAreaTypes]] = {};
    QVector<quint64> cells; // by the cell's position in extendList
    Drops singleDrops;
    QHash<int, Drops> stationDrops;
    // The stamps of the last store and the last drop, of either image: a
    // store is stamped after any drop, a drop not before any store, so that
    // two events in one millisecond keep their order (see storeStamp).
    Stamp lastStore = 0;
    Stamp lastDrop = 0;

    // As after load: nothing stored, set or dropped. Inline, as the
    // instance's reset (core/instance/instance_reset.h) that calls it.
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

// The stamp of a store (or an acknowledgement) read at `now`: after the
// last drop of either image, so that a drop and a store in one millisecond
// keep their order.
inline Stamp storeStamp(Records &q, Stamp now)
{
    const Stamp stamp = now > q.lastDrop ? now : q.lastDrop + 1;
    q.lastStore = stamp;
    return stamp;
}

// The record of element 0 of areaType's array in Records::image; null for
// an area outside 0..9.
quint64 *imageRecords(RegisterImage &d, int areaType);

// The record of extendList's cell at index, added (as never stored) when
// the list has grown since. A list cleared behind the driver's back clears
// the records.
quint64 &cellRecord(RegisterImage &d, int index);

// A good reply stored n elements from `records` (ImageArea::records of the
// first): each now holds the stamp, with nothing set or lost. The plain
// way, one record a step.
inline void stampRecordsPlain(quint64 *records, qint64 n, Stamp stamp)
{
    for (qint64 i = 0; i < n; ++i)
        records[i] = stamp;
}

// The same, eight records a step, then the rest the plain way: portable,
// for a target without a vector path. On 32-bit ARM the plain loop is three
// instructions a record (a 64-bit store, the compare, the branch); this one
// is eight stores at fixed offsets and one step of the pointer per eight.
inline void stampRecordsByEights(quint64 *records, qint64 n, Stamp stamp)
{
    quint64 *at = records;
    quint64 *const end = records + n;
    for (; end - at >= 8; at += 8) {
        at[0] = stamp;
        at[1] = stamp;
        at[2] = stamp;
        at[3] = stamp;
        at[4] = stamp;
        at[5] = stamp;
        at[6] = stamp;
        at[7] = stamp;
    }
    stampRecordsPlain(at, end - at, stamp);
}

#if defined(__x86_64__) && defined(__SSE2__)
// The same, eight records a step in four 16-byte stores, then the rest the
// plain way. A speed trick: the usual store is a block of tens of words, and
// filling their records one or two a step was most of what recording
// quality cost an exchange (tests/image_quality_test.cpp compares the two).
inline void stampRecordsVector(quint64 *records, qint64 n, Stamp stamp)
{
    const __m128i two = _mm_set1_epi64x(qint64(stamp));
    qint64 i = 0;
    for (; n - i >= 8; i += 8) {
        __m128i *at = reinterpret_cast<__m128i *>(records + i);
        _mm_storeu_si128(at, two);
        _mm_storeu_si128(at + 1, two);
        _mm_storeu_si128(at + 2, two);
        _mm_storeu_si128(at + 3, two);
    }
    stampRecordsPlain(records + i, n - i, stamp);
}
#define TARVIK_QUALITY_VECTOR_STAMP 1
#endif

// The filling the reply store uses, by the widest path the target has.
inline void stampRecords(quint64 *records, qint64 n, Stamp stamp)
{
#ifdef TARVIK_QUALITY_VECTOR_STAMP
    stampRecordsVector(records, n, stamp);
#else
    stampRecordsByEights(records, n, stamp);
#endif
}

// A good reply stored a cell; `emptied` when it cleared it instead (the
// reply was too short to hold it).
void storedCell(RegisterImage &d, int index, Stamp stamp, bool emptied);

// The host set `count` bits or words from `address` of the single-station
// image (values already written, clipped by the caller to what was written).
void hostSetImage(RegisterImage &d, int areaType, qint64 address, qint64 count);
// The host set a cell: subMask the bits of a bit cell (bit 0 for a word).
void hostSetCell(RegisterImage &d, int index, quint8 subMask);

// A write the controller acknowledged: its elements that still show its
// values are the controller's now (words get the stamp; a byte of bits
// keeps its stamp, since its other bits were not read). relay: it went as a
// relay frame (count bits), else a link frame (one bit, for a bit area).
void writeAcknowledged(RegisterImage &d, const RW_VAR &write, bool multiStation, bool relay,
                       Stamp stamp);
// A write dropped or purged: its elements still showing its values and
// set by the host show a value the controller does not have.
void writeLost(RegisterImage &d, const RW_VAR &write, bool multiStation);

// An exchange with the station was dropped.
void dropped(RegisterImage &d, bool multiStation, int station, Stamp now);

// The quality of a range; false for input GetRegisterData would refuse or
// an area outside 0..9.
bool ofRange(RegisterImage &d, RANGE_QUALITY &out, bool multiStation, int station, int areaType,
             int address, int count, Stamp now);

} // namespace quality

#endif
