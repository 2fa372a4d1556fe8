#include "quality_model.h"

#include "checked_call.h"
#include "driver_state.h"
#include "fuzz_input.h"

#include "core/instance/tarvik.h"
#include "tarvik.h"
#include "tarvik_quality.h"

#include <QtCore/QHash>
#include <QtCore/QVector>

#include <cstring>
#include <limits>

namespace fuzz
{
namespace quality_model
{

namespace
{

constexpr int kAreas = 10;

// Units an area holds: bits of a bit area, words of a word area.
int areaUnits(int areaType)
{
    if (areaType >= 0 && areaType <= 4)
        return 4096;
    if (areaType == 5 || areaType == 6)
        return 256;
    if (areaType == 7)
        return 10000;
    if (areaType == 8 || areaType == 9)
        return 256;
    return 0;
}

bool bitArea(int areaType)
{
    return areaType >= 0 && areaType <= 6;
}

using areas::floorDiv8;

// One unit as the model knows it. `stored` is the number of the event that
// last stored it (0: none since load); events are numbered in the order the
// checks saw them, drops among them.
struct Unit {
    quint32 input = 0; // the input the unit was last touched in
    quint32 stored = 0;
    bool set = false; // by the host, since it was stored
};

quint32 input = 1;
quint32 events = 0;
QVector<Unit> single[kAreas];
QHash<quint64, Unit> cells; // by station, area and unit
quint32 singleDrop = 0;
QHash<int, quint32> stationDrops;

quint64 cellKey(int station, int areaType, qint64 unit)
{
    return quint64(quint32(station)) << 32 | quint64(areaType) << 24 | quint64(unit);
}

Unit &unitAt(bool multi, int station, int areaType, qint64 unit)
{
    if (multi)
        return cells[cellKey(station, areaType, unit)];
    QVector<Unit> &area = single[areaType];
    if (area.isEmpty())
        area.resize(areaUnits(areaType));
    Unit &u = area[int(unit)];
    if (u.input != input)
        u = Unit{input, 0, false};
    return u;
}

Unit unitOf(bool multi, int station, int areaType, qint64 unit)
{
    if (multi)
        return cells.value(cellKey(station, areaType, unit));
    const QVector<Unit> &area = single[areaType];
    if (area.isEmpty() || area.at(int(unit)).input != input)
        return Unit{};
    return area.at(int(unit));
}

quint32 lastDrop(bool multi, int station)
{
    return multi ? stationDrops.value(station, 0) : singleDrop;
}

// Ranges to look at: those of the events since the last check, and a few
// older ones, looked at again in turn.
struct Range {
    int station;
    int areaType;
    qint64 address;
    qint64 count;
};
constexpr int kPending = 3;
constexpr int kKept = 16;
Range pending[kPending];
int pendingCount = 0;
Range kept[kKept];
int keptCount = 0;
int keptNext = 0;
unsigned turn = 0;

void remember(int station, int areaType, qint64 address, qint64 count)
{
    const Range r{station, areaType, address, count};
    if (pendingCount == kPending) {
        std::memmove(pending, pending + 1, sizeof(Range) * (kPending - 1));
        --pendingCount;
    }
    pending[pendingCount++] = r;
    kept[keptNext] = r;
    keptNext = (keptNext + 1) % kKept;
    keptCount = qMin(keptCount + 1, kKept);
}

// [lo, hi) of the units from address, count long, inside the area.
struct Span {
    qint64 lo, hi;
};
Span inside(int areaType, qint64 address, qint64 count)
{
    const qint64 lo = qMax<qint64>(address, 0);
    const qint64 hi = qMin<qint64>(address + qMax<qint64>(count, 0), areaUnits(areaType));
    return {lo, qMax(lo, hi)};
}

// The units a write's values cover: one byte a bit, two a word.
qint64 valueUnits(int areaType, qint64 count, const QByteArray &values)
{
    return qMin<qint64>(count, bitArea(areaType) ? values.size() : values.size() / 2);
}

int imageValue(int areaType, qint64 unit)
{
    static const quint8 *const bits[7] = {
        PLC_driver.bitArea0, PLC_driver.bitArea1, PLC_driver.bitArea2, PLC_driver.bitArea3,
        PLC_driver.bitArea4, PLC_driver.bitArea5, PLC_driver.bitArea6};
    static const quint16 *const words[3] = {PLC_driver.wordArea7, PLC_driver.wordArea8,
                                            PLC_driver.wordArea9};
    if (bitArea(areaType))
        return (bits[areaType][unit / 8] >> (unit % 8)) & 1;
    return words[areaType - 7][unit];
}

const char *stateName(quint32 state)
{
    static const char *const names[] = {"GOOD", "UNCERTAIN", "UNCONFIRMED", "LOST_WRITE", "UNREAD"};
    return state <= TARVIK_QUALITY_UNREAD ? names[state] : "?";
}

// Longest range looked at: a check costs a few calls, not a pass over an area.
constexpr qint64 kLongest = 64;

void checkRange(int station, int areaType, qint64 address, qint64 count)
{
    const int units = areaUnits(areaType);
    if (units == 0 || address < 0 || address >= units || count <= 0)
        return;
    count = qMin(count, kLongest);
    const bool multi = settings().multiStation != 0;
    const bool withValues = (turn & 1) != 0;
    ++turn;

    RANGE_QUALITY q;
    std::memset(&q, 0xA5, sizeof q);
    q.size = sizeof q;
    QString text = addressTextOf(areaType, address);
    QByteArray values;
    // The calls read under the image lock and change nothing: no cell, no
    // queue, no frame (the image and the lists are compared by the next
    // checked call).
    const int cellsBefore = PLC_driver.extendList.size();
    const int framesBefore = PLC_driver.sendQueue.size();
    const int writesBefore = PLC_driver.writeList.size();
    const int r = withValues
                      ? GetRegisterDataQuality(areaType, text, station, &values, int(count), &q)
                      : GetRegisterQuality(areaType, text, station, int(count), &q);
    const char *call = withValues ? "GetRegisterDataQuality" : "GetRegisterQuality";
    FUZZ_CHECK(PLC_driver.extendList.size() == cellsBefore &&
                   PLC_driver.sendQueue.size() == framesBefore &&
                   PLC_driver.writeList.size() == writesBefore,
               "%s created cells or changed a queue", call);
    FUZZ_CHECK(r == int(sizeof q) && q.size == sizeof q, "%s returned %d, size %u", call, r,
               q.size);
    const Span s = inside(areaType, address, count);
    FUZZ_CHECK(q.units == quint32(s.hi - s.lo), "%s gave %u units for %lld inside the area", call,
               q.units, s.hi - s.lo);
    FUZZ_CHECK(q.state <= TARVIK_QUALITY_UNREAD && q.states < 32u && (q.states >> q.state) == 1u,
               "%s gave state %u with states %#x", call, q.state, q.states);

    const quint32 drop = lastDrop(multi, station);
    bool never = s.hi - s.lo < count;
    bool allGood = !never;
    bool someGood = false;
    qint64 bad = -1;
    Unit badUnit;
    for (qint64 i = s.lo; i < s.hi; ++i) {
        const Unit u = unitOf(multi, station, areaType, i);
        const bool good = u.stored != 0 && u.stored > drop && !u.set;
        never = never || u.stored == 0;
        someGood = someGood || good;
        if (!good && bad < 0) {
            bad = i;
            badUnit = u;
        }
        allGood = allGood && good;
    }
    const char *mode = multi ? "station" : "single-station image, station";
    FUZZ_CHECK(q.state != TARVIK_QUALITY_GOOD || allGood,
               "%s: area %d units %lld..%lld of %s %d reported GOOD; unit %lld was last stored "
               "at event %u (0: never), the station's last drop at event %u, set by the host "
               "since: %d",
               call, areaType, address, address + count - 1, mode, station, bad, badUnit.stored,
               drop, badUnit.set ? 1 : 0);
    FUZZ_CHECK(!never || q.state == TARVIK_QUALITY_UNREAD,
               "%s: area %d units %lld..%lld of %s %d hold a unit no good reply ever stored, "
               "reported %s",
               call, areaType, address, address + count - 1, mode, station, stateName(q.state));
    FUZZ_CHECK((q.states & 1u << TARVIK_QUALITY_GOOD) == 0 || someGood,
               "%s: area %d units %lld..%lld of %s %d: states %#x name a good unit, the model "
               "has none",
               call, areaType, address, address + count - 1, mode, station, q.states);
    if (q.state == TARVIK_QUALITY_GOOD)
        FUZZ_CHECK(q.failures == 0 && q.oldestAgeMs != TARVIK_QUALITY_NO_AGE &&
                       q.newestAgeMs <= q.oldestAgeMs,
                   "%s: a GOOD range with %u failures, ages %u and %u", call, q.failures,
                   q.oldestAgeMs, q.newestAgeMs);

    if (withValues && !multi) {
        const bool bits = bitArea(areaType);
        FUZZ_CHECK(values.size() >= (bits ? count : 2 * count),
                   "GetRegisterDataQuality gave %d bytes for %lld values", values.size(), count);
        for (qint64 i = s.lo; i < s.hi; ++i) {
            const qint64 k = i - address;
            const int v = bits ? values.at(int(k))
                               : quint8(values.at(int(2 * k))) | quint8(values.at(int(2 * k + 1)))
                                                                     << 8;
            FUZZ_CHECK(v == imageValue(areaType, i),
                       "GetRegisterDataQuality gave %d for area %d unit %lld, the image holds %d",
                       v, areaType, i, imageValue(areaType, i));
        }
    }
}

// A range of the same neighbourhood, by turn: itself, one unit of it, one
// unit more on each side, its first byte of bits or its last word and the
// next.
void checkAround(const Range &r)
{
    const unsigned shape = turn / 2 % 4;
    const qint64 count = qMax<qint64>(1, qMin(r.count, kLongest));
    switch (shape) {
    case 0:
        checkRange(r.station, r.areaType, r.address, count);
        break;
    case 1:
        checkRange(r.station, r.areaType, r.address + qint64(turn / 8) % count, 1);
        break;
    case 2:
        checkRange(r.station, r.areaType, r.address > 0 ? r.address - 1 : 0, count + 2);
        break;
    default:
        if (bitArea(r.areaType))
            checkRange(r.station, r.areaType, r.address & ~qint64(7), 8);
        else
            checkRange(r.station, r.areaType, r.address + count - 1, 2);
        break;
    }
}

struct Refusal {
    const char *why;
    int areaType;
    const char *text;
    int count;
    int size; // the host record's size field; -1: no record
    bool withValues;
    bool nullValues;
};

const Refusal kRefusals[] = {
    {"area type 10", 10, "0", 1, int(sizeof(RANGE_QUALITY)), false, false},
    {"area type -1", -1, "0", 1, int(sizeof(RANGE_QUALITY)), true, false},
    {"count 0", 7, "0", 0, int(sizeof(RANGE_QUALITY)), false, false},
    {"count -1", 8, "3", -1, int(sizeof(RANGE_QUALITY)), true, false},
    {"count INT_MIN", 0, "0", std::numeric_limits<int>::min(), int(sizeof(RANGE_QUALITY)), false,
     false},
    {"an empty bit address", 0, "", 1, int(sizeof(RANGE_QUALITY)), true, false},
    {"a negative word address", 7, "-2", 1, int(sizeof(RANGE_QUALITY)), false, false},
    {"no record", 7, "0", 1, -1, false, false},
    {"size 0", 7, "0", 1, 0, false, false},
    {"size 3", 1, "0", 8, 3, true, false},
    {"no values", 7, "0", 1, int(sizeof(RANGE_QUALITY)), true, true},
};

// A host record of more bytes than RANGE_QUALITY, filled with a pattern.
struct HostRecord {
    quint32 words[16];
};

void fillPattern(HostRecord &h, int size)
{
    std::memset(&h, 0x5A, sizeof h);
    const quint32 s = quint32(size);
    std::memcpy(&h, &s, sizeof s);
}

int callWith(int areaType, const char *addrText, int count, HostRecord *h, bool withValues,
             QByteArray *values)
{
    QString text = QString::fromLatin1(addrText);
    auto *q = reinterpret_cast<RANGE_QUALITY *>(h);
    return withValues ? GetRegisterDataQuality(areaType, text, 1, values, count, q)
                      : GetRegisterQuality(areaType, text, 1, count, q);
}

} // namespace

void forget()
{
    ++input;
    events = 0;
    cells.clear();
    singleDrop = 0;
    stationDrops.clear();
    pendingCount = 0;
    keptCount = 0;
    keptNext = 0;
}

void stored(bool multi, int station, int areaType, qint64 address, qint64 dataLen)
{
    if (areaUnits(areaType) == 0 || dataLen <= 0)
        return;
    Span s;
    if (bitArea(areaType)) {
        const qint64 firstByte = floorDiv8(address);
        s = inside(areaType, 8 * firstByte, 8 * (dataLen / 2));
    } else {
        s = inside(areaType, address, dataLen / 4);
    }
    if (s.hi <= s.lo)
        return;
    const quint32 event = ++events;
    for (qint64 i = s.lo; i < s.hi; ++i) {
        Unit &u = unitAt(multi, station, areaType, i);
        u.stored = event;
        u.set = false;
    }
    remember(station, areaType, s.lo, s.hi - s.lo);
}

void dropped(bool multi, int station)
{
    const quint32 event = ++events;
    if (multi)
        stationDrops[station] = event;
    else
        singleDrop = event;
    // The ranges stored last are the ones a drop should have made uncertain.
    for (int i = 0; i < qMin(keptCount, 2); ++i) {
        const Range &r = kept[(keptNext - 1 - i + kKept) % kKept];
        if (pendingCount < kPending)
            pending[pendingCount++] = r;
    }
}

void hostSet(bool multi, int station, int areaType, qint64 address, qint64 units)
{
    if (areaUnits(areaType) == 0)
        return;
    const Span s = inside(areaType, address, units);
    if (s.hi <= s.lo)
        return;
    for (qint64 i = s.lo; i < s.hi; ++i)
        unitAt(multi, station, areaType, i).set = true;
    remember(station, areaType, s.lo, s.hi - s.lo);
}

void acknowledged(bool multi, const Entry &write)
{
    if (areaUnits(write.areaType) == 0)
        return;
    // Every unit the write's values cover, whichever of them its frame
    // carried (a link frame carries the first bit whatever the count):
    // words are the controller's now, bits confirmed.
    const bool bits = bitArea(write.areaType);
    qint64 units = valueUnits(write.areaType, write.count, write.data);
    if (bits)
        units = qMax<qint64>(units, qMin(1, write.data.size()));
    const Span s = inside(write.areaType, write.address, units);
    if (s.hi <= s.lo)
        return;
    const quint32 event = ++events;
    for (qint64 i = s.lo; i < s.hi; ++i) {
        Unit &u = unitAt(multi, write.station, write.areaType, i);
        u.set = false;
        if (!bits)
            u.stored = event;
    }
    remember(write.station, write.areaType, s.lo, s.hi - s.lo);
}

void writeFrameBuilt(bool multi, bool relay, bool linkDown, const Entry &write)
{
    // A relay write shows its values as soon as its frame is queued; a link
    // write only while the link is up (when it is down, the write was put
    // through when it was queued), and a link bit write only its first bit.
    if (relay)
        hostSet(multi, write.station, write.areaType, write.address,
                valueUnits(write.areaType, write.count, write.data));
    else if (!linkDown)
        hostSet(multi, write.station, write.areaType, write.address,
                bitArea(write.areaType) ? qMin(1, write.data.size())
                                        : valueUnits(write.areaType, write.count, write.data));
}

void afterSetRegisterData(bool multi, int writeMode, bool linkDown, int result, int station,
                          int areaType, qint64 address, int count, const QByteArray &values)
{
    if (address < 0 || result == 0)
        return;
    // Into the image; or queued for the controller, and put through into
    // the image at once while the link is down.
    if (writeMode != 2 || linkDown)
        hostSet(multi, multi ? station : settings().stationNo, areaType, address,
                valueUnits(areaType, count, values));
}

void checkRecent()
{
    // An older range again after every event, and every fourth call
    // without one: what happened since may have changed it.
    static unsigned quiet = 0;
    if (pendingCount == 0 && ++quiet % 4 != 0)
        return;
    for (int i = pendingCount - 1; i >= 0; --i)
        checkAround(pending[i]);
    pendingCount = 0;
    if (keptCount > 0)
        checkAround(kept[turn % unsigned(keptCount)]);
}

void checkRefusals(bool settingsGiven)
{
    for (const Refusal &c : kRefusals) {
        HostRecord h;
        fillPattern(h, c.size < 0 ? 0 : c.size);
        const HostRecord before = h;
        QByteArray values(3, 'v');
        const int r = callWith(c.areaType, c.text, c.count, c.size < 0 ? nullptr : &h, c.withValues,
                               c.nullValues ? nullptr : &values);
        FUZZ_CHECK(r == 0 && std::memcmp(&h, &before, sizeof h) == 0 && values == "vvv",
                   "a quality call with %s returned %d or wrote into the host's record", c.why, r);
    }
    // A record of some words only, and one longer than the driver's: the
    // words both hold, and no byte more.
    const int sizes[] = {4, 7, 12, int(sizeof(RANGE_QUALITY)) + 9};
    for (int size : sizes) {
        HostRecord h;
        fillPattern(h, size);
        const HostRecord before = h;
        QByteArray values;
        const int r = callWith(8, "0", 4, &h, size == 12, &values);
        const int filled = settingsGiven ? qMin(size, int(sizeof(RANGE_QUALITY))) & ~3 : 0;
        quint32 sizeField;
        std::memcpy(&sizeField, &h, sizeof sizeField);
        FUZZ_CHECK(r == filled && (filled == 0 || sizeField == quint32(filled)),
                   "a quality call with a record of %d bytes returned %d, size field %u", size, r,
                   sizeField);
        const char *after = reinterpret_cast<const char *>(&h);
        const char *was = reinterpret_cast<const char *>(&before);
        FUZZ_CHECK(std::memcmp(after + filled, was + filled, sizeof h - size_t(filled)) == 0,
                   "a quality call with a record of %d bytes wrote beyond byte %d", size, filled);
    }
    if (!settingsGiven) {
        HostRecord h;
        fillPattern(h, int(sizeof(RANGE_QUALITY)));
        const HostRecord before = h;
        QByteArray values(3, 'v');
        FUZZ_CHECK(callWith(7, "0", 1, &h, true, &values) == 0 &&
                       std::memcmp(&h, &before, sizeof h) == 0 && values == "vvv",
                   "a quality call before SetComInfo answered");
    }
}

} // namespace quality_model
} // namespace fuzz
