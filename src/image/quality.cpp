#include "image/quality.h"

#include "image/image_areas.h"
#include "image/packing.h"
#include "image/register_image.h"
#include "image/station_image.h"

#include <algorithm>
#include <ctime>
#include <limits>

namespace quality
{

namespace
{

quint64 flagsOf(quint8 subMask, int shift)
{
    return quint64(subMask) << shift;
}

quint8 unconfirmedOf(quint64 r)
{
    return quint8(r >> kUnconfirmedShift);
}

quint8 lostOf(quint64 r)
{
    return quint8(r >> kLostShift);
}

// The bits of byte `byte` (bits byte * 8 to byte * 8 + 7) that the range of
// bits [first, first + n) covers.
quint8 bitsInByte(qint64 byte, qint64 first, qint64 n)
{
    const qint64 lo = qMax(first, byte * 8);
    const qint64 hi = qMin(first + n, byte * 8 + 8);
    if (hi <= lo)
        return 0;
    const unsigned width = unsigned(hi - lo);
    return quint8(((1u << width) - 1) << (lo - byte * 8));
}

// The bits of byte `byte`, whose value is `current`, that show what the
// first n bits of `write` (from write.address, one value byte a bit) set.
quint8 sameBits(quint8 current, qint64 byte, const RW_VAR &write, qint64 n)
{
    quint8 same = 0;
    const char *v = write.data.constData();
    for (int b = 0; b < 8; ++b) {
        const qint64 bit = byte * 8 + b;
        const qint64 i = bit - write.address;
        if (i < 0 || i >= n)
            continue;
        const bool written = v[i] == 1;
        if (((current >> b) & 1) == (written ? 1 : 0))
            same |= quint8(1u << b);
    }
    return same;
}

quint16 wordOf(const RW_VAR &write, qint64 i)
{
    const uchar *v = reinterpret_cast<const uchar *>(write.data.constData());
    return quint16(v[2 * i] | (v[2 * i + 1] << 8));
}

// Units of `write` that its frame carried: words as its values cover them;
// bits as they cover them in a relay frame, the first alone in a link one.
qint64 carriedUnits(const RW_VAR &write, bool bits, bool relay)
{
    if (!bits)
        return qMin<qint64>(write.count, write.data.size() / 2);
    if (!relay)
        return write.data.isEmpty() ? 0 : 1;
    return qMin<qint64>(write.count, write.data.size());
}

// Units the image took when the host set them (packing::setBits/setWords,
// station_image::write): as far as the values cover the count.
qint64 writtenUnits(const RW_VAR &write, bool bits)
{
    return qMin<qint64>(write.count, bits ? write.data.size() : write.data.size() / 2);
}

// How a write ended.
enum class WriteEnd { Acknowledged, Lost };

// An acknowledged write's values are the controller's. Where the image did
// not take them (a write queued while the link was up and framed after a
// failure elsewhere is put through neither when queued nor when framed),
// or shows an older lost write, it takes them now; only what the host set
// again since (unconfirmed) keeps its value, to be confirmed by its own
// write. `sub` the sub-units in question (bit 0 for a word).
bool takesAcknowledged(WriteEnd end, quint64 r, quint8 sub)
{
    return end == WriteEnd::Acknowledged && (unconfirmedOf(r) & sub) == 0;
}

// The byte `current` with the bits of `covered` that the acknowledged
// `write` carried (its first n bits from write.address) and that the host
// has not set again since (record r) taken from the write.
quint8 takeBits(quint8 current, quint64 r, qint64 byte, const RW_VAR &write, qint64 n,
                quint8 covered)
{
    const quint8 free = covered & ~unconfirmedOf(r);
    const char *v = write.data.constData();
    quint8 out = current;
    for (int b = 0; b < 8; ++b) {
        const quint8 bit = quint8(1u << b);
        const qint64 i = byte * 8 + b - write.address;
        if ((free & bit) == 0 || i < 0 || i >= n)
            continue;
        out = v[i] == 1 ? quint8(out | bit) : quint8(out & ~bit);
    }
    return out;
}

// What happens to the record of one element a write covers: `same` the
// sub-units that show the write's values.
quint64 endWrite(quint64 r, quint8 same, WriteEnd end, bool word, Stamp stamp)
{
    const quint8 unconfirmed = unconfirmedOf(r);
    const quint8 lost = lostOf(r);
    if (end == WriteEnd::Acknowledged) {
        // The controller holds these values now.
        if (word && same)
            return stamp;
        return (r & kStampMask) | flagsOf(unconfirmed & ~same, kUnconfirmedShift) |
               flagsOf(lost & ~same, kLostShift);
    }
    // Only what the host had set and not yet confirmed is lost.
    const quint8 gone = unconfirmed & same;
    return (r & kStampMask) | flagsOf(unconfirmed & ~gone, kUnconfirmedShift) |
           flagsOf(lost | gone, kLostShift);
}

void endImageWrite(RegisterImage &d, const RW_VAR &write, WriteEnd end, bool relay, Stamp stamp)
{
    const ImageArea a = imageArea(d, write.areaType);
    quint64 *rec = imageRecords(d, write.areaType);
    if (!rec)
        return;
    if (a.isWordArea()) {
        const qint64 n = end == WriteEnd::Acknowledged ? carriedUnits(write, false, relay)
                                                       : writtenUnits(write, false);
        const packing::Span s = packing::inside(a.elements, write.address, n);
        for (qint64 i = s.lo; i < s.hi; ++i) {
            quint64 &r = rec[write.address + i];
            quint16 &word = a.words[write.address + i];
            if (takesAcknowledged(end, r, 1) && word != wordOf(write, i))
                word = wordOf(write, i);
            r = endWrite(r, word == wordOf(write, i) ? 1 : 0, end, true, stamp);
        }
        return;
    }
    const qint64 n = end == WriteEnd::Acknowledged ? carriedUnits(write, true, relay)
                                                   : writtenUnits(write, true);
    const packing::Span s = packing::inside(a.addresses(), write.address, n);
    if (s.hi <= s.lo)
        return;
    const qint64 first = write.address + s.lo;
    const qint64 last = write.address + s.hi - 1;
    for (qint64 byte = first / 8; byte <= last / 8; ++byte) {
        const quint8 covered = bitsInByte(byte, first, last - first + 1);
        if (end == WriteEnd::Acknowledged)
            a.bits[byte] = takeBits(a.bits[byte], rec[byte], byte, write, n, covered);
        const quint8 same = sameBits(a.bits[byte], byte, write, n) & covered;
        rec[byte] = endWrite(rec[byte], same, end, false, stamp);
    }
}

void endCellWrite(RegisterImage &d, const RW_VAR &write, WriteEnd end, bool relay, Stamp stamp)
{
    const ImageArea a = imageArea(d, write.areaType);
    if (a.isWordArea()) {
        const qint64 n = end == WriteEnd::Acknowledged ? carriedUnits(write, false, relay)
                                                       : writtenUnits(write, false);
        const packing::Span s = packing::inside(a.elements, write.address, n);
        for (qint64 i = s.lo; i < s.hi; ++i) {
            const int address = int(write.address + i);
            const int index =
                end == WriteEnd::Acknowledged
                    ? station_image::cellIndex(d, write.station, write.areaType, address)
                    : station_image::findExisting(d, write.station, write.areaType, address);
            if (index < 0)
                continue;
            quint64 &r = cellRecord(d, index);
            if (takesAcknowledged(end, r, 1)) {
                QByteArray &v = d.extendList[index].value;
                if (v.size() < 2)
                    v.resize(2);
                v[0] = char(wordOf(write, i) & 0xFF);
                v[1] = char(wordOf(write, i) >> 8);
            }
            const QByteArray &v = d.extendList.at(index).value;
            const bool same = v.size() >= 2 &&
                              quint16(quint8(v.at(0)) | quint8(v.at(1)) << 8) == wordOf(write, i);
            r = endWrite(r, same ? 1 : 0, end, true, stamp);
        }
        return;
    }
    if (!a.isBitArea())
        return;
    const qint64 n = end == WriteEnd::Acknowledged ? carriedUnits(write, true, relay)
                                                   : writtenUnits(write, true);
    const packing::Span s = packing::inside(a.addresses(), write.address, n);
    if (s.hi <= s.lo)
        return;
    const qint64 first = write.address + s.lo;
    const qint64 last = write.address + s.hi - 1;
    for (qint64 byte = first / 8; byte <= last / 8; ++byte) {
        const int address = int(byte * 8);
        const int index =
            end == WriteEnd::Acknowledged
                ? station_image::cellIndex(d, write.station, write.areaType, address)
                : station_image::findExisting(d, write.station, write.areaType, address);
        if (index < 0)
            continue;
        const quint8 covered = bitsInByte(byte, first, last - first + 1);
        quint64 &r = cellRecord(d, index);
        if (end == WriteEnd::Acknowledged) {
            QByteArray &v = d.extendList[index].value;
            if (v.isEmpty())
                v = QByteArray(1, '\0');
            v[0] = char(takeBits(quint8(v.at(0)), r, byte, write, n, covered));
        }
        const QByteArray &v = d.extendList.at(index).value;
        if (v.isEmpty())
            continue;
        const quint8 same = sameBits(quint8(v.at(0)), byte, write, n) & covered;
        r = endWrite(r, same, end, false, stamp);
    }
}

quint32 ageOf(Stamp now, Stamp stamp)
{
    if (stamp >= now)
        return 0;
    const quint64 age = ticksToMs(now - stamp);
    return age >= TARVIK_QUALITY_NO_AGE ? TARVIK_QUALITY_NO_AGE : quint32(age);
}

// What a range's records add up to.
struct Summary {
    Stamp lastDrop = 0;
    bool unread = false;
    quint8 unconfirmed = 0;
    quint8 lost = 0;
    bool someClean = false; // a unit stored after the last drop, nothing set or lost
    Stamp oldestLess = std::numeric_limits<Stamp>::max(); // least stamp - 1 of the stored
    Stamp newest = 0;

    // Word records: the record's masks hold bit 0 only. Branch-free, the
    // bulk of a quality call: each record is an OR, two comparisons and a
    // minimum and maximum.
    void addWord(quint64 r)
    {
        const Stamp stamp = r & kStampMask;
        unconfirmed |= unconfirmedOf(r);
        lost |= lostOf(r);
        unread |= stamp == 0;
        oldestLess = qMin(oldestLess, stamp - 1); // never stored: the largest
        newest = qMax(newest, stamp);
        // Nothing set or lost (r is its stamp) and stored after the drop.
        someClean |= r - (lastDrop + 1) < kStampMask - lastDrop;
    }

    // A byte of bits, `covered` the bits of the range in it.
    void addByte(quint64 r, quint8 covered)
    {
        const Stamp stamp = r & kStampMask;
        const quint8 flagged = quint8((unconfirmedOf(r) | lostOf(r)) & covered);
        unconfirmed |= unconfirmedOf(r) & covered;
        lost |= lostOf(r) & covered;
        unread |= stamp == 0;
        oldestLess = qMin(oldestLess, stamp - 1);
        newest = qMax(newest, stamp);
        someClean |= stamp > lastDrop && flagged != covered;
    }

    bool stored() const { return newest != 0; }
    Stamp oldest() const { return oldestLess + 1; }
};

// The first look at a range's records, all a quality call needs when the
// range is good: the OR of the records (any set or lost) and the least and
// largest stamp - 1 (a record never stored gives the largest value there
// is). Four operations a record, no branch: the bulk of a call. Only a range
// found not good is looked at again, record by record (Summary).
struct Glance {
    quint64 any = 0;
    Stamp lessLo = std::numeric_limits<Stamp>::max();
    Stamp lessHi = 0;

    void add(quint64 r)
    {
        any |= r;
        const Stamp less = (r & kStampMask) - 1;
        lessLo = qMin(lessLo, less);
        lessHi = qMax(lessHi, less);
    }

    // Every record stored, after lastDrop, with nothing set or lost.
    bool allGood(Stamp lastDrop) const
    {
        return (any & ~kStampMask) == 0 && lessHi != std::numeric_limits<Stamp>::max() &&
               lessLo + 1 > lastDrop;
    }
};

// The glance of the records of words [first, first + n), found by
// recordAt(address). The records of a block stored by one reply are equal,
// and a record equal to the one before adds nothing to a glance (an OR, a
// least and a largest value), so only the first of each run is added.
template <typename RecordAt> Glance glanceAt(qint64 first, qint64 n, RecordAt recordAt)
{
    Glance g;
    quint64 previous = recordAt(first);
    g.add(previous);
    for (qint64 i = 1; i < n; ++i) {
        const quint64 r = recordAt(first + i);
        if (r != previous) {
            previous = r;
            g.add(r);
        }
    }
    return g;
}

// A cell's record for reading: 0 (never stored) for no cell (index -1), for
// a cell made since the records last grew, and for records of a list
// cleared behind the driver's back.
quint64 cellRecordOrZero(const RegisterImage &d, int index)
{
    const QVector<quint64> &cells = d.quality.cells;
    if (index < 0 || index >= cells.size() || cells.size() > d.extendList.size())
        return 0;
    return cells.at(index);
}

// The records of a range of word addresses [first, first + n), found by
// recordAt(address) (0 where there is none), into sum.
template <typename RecordAt> void addWords(Summary &sum, qint64 first, qint64 n, RecordAt recordAt)
{
    for (qint64 i = 0; i < n; ++i)
        sum.addWord(recordAt(first + i));
}

// The records of the bytes holding bits [first, last], by recordAt(byte).
template <typename RecordAt>
void addBits(Summary &sum, qint64 first, qint64 last, RecordAt recordAt)
{
    const qint64 n = last - first + 1;
    for (qint64 byte = first / 8; byte <= last / 8; ++byte)
        sum.addByte(recordAt(byte), bitsInByte(byte, first, n));
}

// The quality of a good range: every unit good, from the glance.
void good(RANGE_QUALITY &out, const Glance &g, qint64 units, Stamp now, quint32 failures)
{
    out.state = TARVIK_QUALITY_GOOD;
    out.states = 1u << TARVIK_QUALITY_GOOD;
    out.units = quint32(units);
    out.oldestAgeMs = ageOf(now, g.lessLo + 1);
    out.newestAgeMs = ageOf(now, g.lessHi + 1);
    out.failures = failures;
}

} // namespace

void Drops::add(Stamp stamp)
{
    recent[total % kKept] = stamp;
    if (total != std::numeric_limits<quint32>::max())
        ++total;
    last = stamp;
}

quint32 Drops::since(Stamp from) const
{
    if (total == 0 || last < from)
        return 0;
    const quint32 kept = qMin<quint32>(total, kKept);
    quint32 n = 0;
    for (quint32 i = 0; i < kept; ++i)
        n += recent[i] >= from ? 1 : 0;
    return n;
}

quint64 *imageRecords(RegisterImage &d, int areaType)
{
    if (!areas::isArea(areaType))
        return nullptr;
    return d.quality.image + kImageOffsets.of[areaType];
}

quint64 &cellRecord(RegisterImage &d, int index)
{
    QVector<quint64> &cells = d.quality.cells;
    const int listSize = d.extendList.size();
    if (cells.size() != listSize) {
        // Cells are only ever appended by the driver; a list that shrank
        // was cleared behind its back, and its records mean nothing now.
        if (cells.size() > listSize)
            cells.clear();
        cells.resize(listSize);
    }
    return cells[index];
}

void storedCell(RegisterImage &d, int index, Stamp stamp, bool emptied)
{
    cellRecord(d, index) = emptied ? 0 : stamp;
}

void hostSetImage(RegisterImage &d, int areaType, qint64 address, qint64 count)
{
    const ImageArea a = imageArea(d, areaType);
    quint64 *rec = imageRecords(d, areaType);
    if (!rec)
        return;
    const packing::Span s = packing::inside(a.addresses(), address, count);
    if (s.hi <= s.lo)
        return;
    if (a.isWordArea()) {
        for (qint64 i = s.lo; i < s.hi; ++i) {
            quint64 &r = rec[address + i];
            r = (r & kStampMask) | flagsOf(1, kUnconfirmedShift);
        }
        return;
    }
    const qint64 first = address + s.lo;
    const qint64 last = address + s.hi - 1;
    for (qint64 byte = first / 8; byte <= last / 8; ++byte) {
        const quint8 set = bitsInByte(byte, first, last - first + 1);
        quint64 &r = rec[byte];
        r = (r & kStampMask) | flagsOf(unconfirmedOf(r) | set, kUnconfirmedShift) |
            flagsOf(lostOf(r) & ~set, kLostShift);
    }
}

void hostSetCell(RegisterImage &d, int index, quint8 subMask)
{
    quint64 &r = cellRecord(d, index);
    r = (r & kStampMask) | flagsOf(unconfirmedOf(r) | subMask, kUnconfirmedShift) |
        flagsOf(lostOf(r) & ~subMask, kLostShift);
}

void writeAcknowledged(RegisterImage &d, const RW_VAR &write, bool multiStation, bool relay,
                       Stamp stamp)
{
    if (multiStation)
        endCellWrite(d, write, WriteEnd::Acknowledged, relay, stamp);
    else
        endImageWrite(d, write, WriteEnd::Acknowledged, relay, stamp);
}

void writeLost(RegisterImage &d, const RW_VAR &write, bool multiStation)
{
    if (multiStation)
        endCellWrite(d, write, WriteEnd::Lost, false, 0);
    else
        endImageWrite(d, write, WriteEnd::Lost, false, 0);
}

void dropped(RegisterImage &d, bool multiStation, int station, Stamp now)
{
    Records &q = d.quality;
    const Stamp stamp = qMax(now, q.lastStore);
    q.lastDrop = stamp;
    if (multiStation)
        q.stationDrops[station].add(stamp);
    else
        q.singleDrops.add(stamp);
}

bool ofRange(RegisterImage &d, RANGE_QUALITY &out, bool multiStation, int station, int areaType,
             int address, int count, Stamp now)
{
    const ImageArea a = imageArea(d, areaType);
    if ((!a.isBitArea() && !a.isWordArea()) || address < 0 || count <= 0)
        return false;
    const Records &q = d.quality;
    const Drops *drops = &q.singleDrops;
    static const Drops kNone;
    if (multiStation) {
        const auto it = q.stationDrops.constFind(station);
        drops = it == q.stationDrops.constEnd() ? &kNone : &it.value();
    }

    Summary sum;
    sum.lastDrop = drops->last;
    const packing::Span s = packing::inside(a.addresses(), address, count);
    const qint64 units = s.hi - s.lo;
    // Addresses beyond the area's end hold no value: they read as 0, never
    // stored by any reply.
    sum.unread = units < count;
    const qint64 first = address + s.lo;
    const quint64 *rec = q.image + kImageOffsets.of[areaType];
    station_image::ExistingCells cells(d);
    const auto cellAt = [&d, &cells, station, areaType](qint64 address) {
        return cellRecordOrZero(d, cells.indexOf(station, areaType, int(address)));
    };
    if (units == count && a.isWordArea()) {
        // The usual call: words, which a glance tells good.
        const Glance g = multiStation ? glanceAt(first, units, cellAt)
                                      : glanceAt(first, units, [rec](qint64 w) { return rec[w]; });
        if (g.allGood(sum.lastDrop)) {
            good(out, g, units, now, drops->since(g.lessLo + 1));
            return true;
        }
        cells = station_image::ExistingCells(d);
    }
    if (units > 0 && !multiStation) {
        const auto recordAt = [rec](qint64 element) { return rec[element]; };
        if (a.isWordArea())
            addWords(sum, first, units, recordAt);
        else
            addBits(sum, first, first + units - 1, recordAt);
    } else if (units > 0) {
        if (a.isWordArea())
            addWords(sum, first, units, cellAt);
        else
            addBits(sum, first, first + units - 1,
                    [&cellAt](qint64 byte) { return cellAt(byte * 8); });
    }

    const bool stored = sum.stored();
    const bool uncertain = stored && sum.oldest() <= sum.lastDrop;
    quint32 states = 0;
    states |= sum.unread ? 1u << TARVIK_QUALITY_UNREAD : 0;
    states |= sum.lost ? 1u << TARVIK_QUALITY_LOST_WRITE : 0;
    states |= sum.unconfirmed ? 1u << TARVIK_QUALITY_UNCONFIRMED : 0;
    states |= uncertain ? 1u << TARVIK_QUALITY_UNCERTAIN : 0;
    states |= sum.someClean ? 1u << TARVIK_QUALITY_GOOD : 0;

    out.state = TARVIK_QUALITY_GOOD;
    for (quint32 st = TARVIK_QUALITY_UNREAD; st > TARVIK_QUALITY_GOOD; --st) {
        if (states & (1u << st)) {
            out.state = st;
            break;
        }
    }
    out.states = states;
    out.units = quint32(units);
    out.oldestAgeMs = !stored || sum.unread ? TARVIK_QUALITY_NO_AGE : ageOf(now, sum.oldest());
    out.newestAgeMs = stored ? ageOf(now, sum.newest) : TARVIK_QUALITY_NO_AGE;
    out.failures = drops->since(stored ? sum.oldest() : 0);
    return true;
}

} // namespace quality
