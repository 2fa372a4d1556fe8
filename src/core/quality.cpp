/*
 * Keeps the quality records of the register image in step with what happens to its values, and
 * sums them up for a range. A host write marks units unconfirmed; its acknowledgement clears the
 * marks, its loss moves them to lost, in both cases only where the image still shows the written
 * value. Each event goes either to the single-station records or to those of the per-station
 * cells, as multiStation says. Dropped exchanges are stamped rather than marked on elements:
 * ofRange compares the stamps, so a drop costs the same however many elements the station has. The
 * caller holds imageMutex throughout.
 */
#include "core/quality.h"

#include "core/image_areas.h"
#include "core/station_image.h"
#include "core/tarvik.h"
#include "image/packing.h"

#include <algorithm>
#include <ctime>
#include <limits>

namespace quality
{

namespace
{

constexpr quint64 kFlagsMask = ~kStampMask;

Records &records()
{
    return PLC_driver.quality;
}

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
    // For first = 10, n = 4 and byte = 1, lo is 10 and hi is 14: four bits shifted by two, 0x3C.
    // The width is at most 8, so the shift cannot overflow.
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
        // Only a value byte of exactly 1 stands for a set bit; 2 or 255 compares as clear. The
        // caller keeps n within the size of write.data, which v[i] relies on.
        const bool written = v[i] == 1;
        if (((current >> b) & 1) == (written ? 1 : 0))
            same |= quint8(1u << b);
    }
    return same;
}

quint16 wordOf(const RW_VAR &write, qint64 i)
{
    const uchar *v = reinterpret_cast<const uchar *>(write.data.constData());
    // Low byte first: the bytes 0x34, 0x12 make 0x1234. Reading through uchar keeps a byte above
    // 0x7F from being sign-extended into the high half.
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

// What happens to one element a write covers: `same` the sub-units that
// still show the write's values.
enum class WriteEnd { Acknowledged, Lost };

quint64 endWrite(quint64 r, quint8 same, WriteEnd end, bool word, Stamp stamp)
{
    const quint8 unconfirmed = unconfirmedOf(r);
    const quint8 lost = lostOf(r);
    if (end == WriteEnd::Acknowledged) {
        // The controller holds these values now.
        if (word && same)
            return stamp;
        // Bits of the byte outside same keep their flags: they show a later value that this reply
        // says nothing about. With unconfirmed 0x06 and same 0x02, 0x04 stays unconfirmed. The
        // stamp stays too, as it speaks for all eight bits.
        return (r & kStampMask) | flagsOf(unconfirmed & ~same, kUnconfirmedShift) |
               flagsOf(lost & ~same, kLostShift);
    }
    // Only what the host had set and not yet confirmed is lost.
    const quint8 gone = unconfirmed & same;
    // The bits in gone move from one mask to the other: unconfirmed 0x06 with same 0x02 leaves
    // 0x04 unconfirmed and adds 0x02 to lost. A bit that a reply has stored since is no longer
    // unconfirmed, so it is not marked lost.
    return (r & kStampMask) | flagsOf(unconfirmed & ~gone, kUnconfirmedShift) |
           flagsOf(lost | gone, kLostShift);
}

void endImageWrite(const RW_VAR &write, WriteEnd end, bool relay, Stamp stamp)
{
    const ImageArea a = imageArea(write.areaType);
    quint64 *rec = imageRecords(write.areaType);
    if (!rec)
        return;
    if (a.isWordArea()) {
        const qint64 n = end == WriteEnd::Acknowledged ? carriedUnits(write, false, relay)
                                                       : writtenUnits(write, false);
        // The span holds offsets from write.address, not addresses, so i indexes the write's
        // values and write.address + i the image.
        const packing::Span s = packing::inside(a.elements, write.address, n);
        for (qint64 i = s.lo; i < s.hi; ++i) {
            quint64 &r = rec[write.address + i];
            const bool same = a.words[write.address + i] == wordOf(write, i);
            r = endWrite(r, same ? 1 : 0, end, true, stamp);
        }
        return;
    }
    // The two ends cover different lengths. A link write with eight bit values confirms its first
    // bit alone when acknowledged, but when lost it marks all eight, because the image took all
    // eight.
    const qint64 n = end == WriteEnd::Acknowledged ? carriedUnits(write, true, relay)
                                                   : writtenUnits(write, true);
    const packing::Span s = packing::inside(a.addresses(), write.address, n);
    if (s.hi <= s.lo)
        return;
    const qint64 first = write.address + s.lo;
    const qint64 last = write.address + s.hi - 1;
    for (qint64 byte = first / 8; byte <= last / 8; ++byte) {
        const quint8 covered = bitsInByte(byte, first, last - first + 1);
        // A range may start or end inside a byte; the mask keeps the record's other bits out of
        // it.
        const quint8 same = sameBits(a.bits[byte], byte, write, n) & covered;
        rec[byte] = endWrite(rec[byte], same, end, false, stamp);
    }
}

// The cell of a key, or -1; never creates one.
int existingCell(int station, int areaType, int address)
{
    return station_image::findExisting(station, areaType, address);
}

void endCellWrite(const RW_VAR &write, WriteEnd end, bool relay, Stamp stamp)
{
    const ImageArea a = imageArea(write.areaType);
    if (a.isWordArea()) {
        const qint64 n = end == WriteEnd::Acknowledged ? carriedUnits(write, false, relay)
                                                       : writtenUnits(write, false);
        const packing::Span s = packing::inside(a.elements, write.address, n);
        for (qint64 i = s.lo; i < s.hi; ++i) {
            // A cell that does not exist shows no value of this write, so there is nothing to
            // mark, and the end of a write must not add cells.
            const int index = existingCell(write.station, write.areaType, int(write.address + i));
            if (index < 0)
                continue;
            const QByteArray &v = PLC_driver.extendList.at(index).value;
            const bool same = v.size() >= 2 &&
                              quint16(quint8(v.at(0)) | quint8(v.at(1)) << 8) == wordOf(write, i);
            quint64 &r = cellRecord(index);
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
        // A bit cell holds eight bits and is keyed by the address of its first: bit 13 lies in
        // byte 1, whose cell has address 8.
        const int index = existingCell(write.station, write.areaType, int(byte * 8));
        if (index < 0)
            continue;
        const QByteArray &v = PLC_driver.extendList.at(index).value;
        if (v.isEmpty())
            continue;
        const quint8 covered = bitsInByte(byte, first, last - first + 1);
        const quint8 same = sameBits(quint8(v.at(0)), byte, write, n) & covered;
        quint64 &r = cellRecord(index);
        r = endWrite(r, same, end, false, stamp);
    }
}

quint32 ageOf(Stamp now, Stamp stamp)
{
    // A stamp can be ahead of now, since dropped() may raise one above the clock; the unsigned
    // difference would then wrap to a huge age.
    if (stamp >= now)
        return 0;
    const quint64 age = ticksToMs(now - stamp);
    return age >= TARVIK_QUALITY_NO_AGE ? TARVIK_QUALITY_NO_AGE : quint32(age);
}

// What a range's records add up to.
struct Summary {
    bool unread = false;
    quint8 unconfirmed = 0;
    quint8 lost = 0;
    bool someClean = false;                           // a unit stored, with nothing set or lost
    Stamp oldest = std::numeric_limits<Stamp>::max(); // of the stored units
    Stamp newest = 0;
    Stamp lastDrop = 0;

    // One element's record, `covered` the sub-units of the range in it.
    void add(quint64 r, quint8 covered)
    {
        const Stamp stamp = r & kStampMask;
        const quint8 u = unconfirmedOf(r) & covered;
        const quint8 l = lostOf(r) & covered;
        unconfirmed |= u;
        lost |= l;
        // The masks are taken in before this return, so a value the host set in an element never
        // read counts as unconfirmed as well as unread. Its zero stamp must not reach oldest,
        // which would become 0.
        if (stamp == 0) {
            unread = true;
            return;
        }
        oldest = qMin(oldest, stamp);
        newest = qMax(newest, stamp);
        // One untouched unit is enough: with covered 0x0F, u 0x03 and l 0x04, the flags give 0x07,
        // and bit 3 is clean.
        if (stamp > lastDrop && (u | l) != covered)
            someClean = true;
    }
};

} // namespace

void Drops::add(Stamp stamp)
{
    recent[total % kKept] = stamp;
    // The count stops at its maximum instead of wrapping to 0, which would make since() take the
    // ring for empty.
    if (total != std::numeric_limits<quint32>::max())
        ++total;
    last = stamp;
}

quint32 Drops::since(Stamp from) const
{
    // Until the ring has filled once, its unused slots hold 0 and would count as drops when from
    // is 0.
    const quint32 kept = qMin<quint32>(total, kKept);
    quint32 n = 0;
    for (quint32 i = 0; i < kept; ++i)
        n += recent[i] >= from ? 1 : 0;
    return n;
}

quint64 *imageRecords(int areaType)
{
    if (!areas::isArea(areaType))
        return nullptr;
    return records().image + kImageOffsets.of[areaType];
}

quint64 &cellRecord(int index)
{
    QVector<quint64> &cells = records().cells;
    const int listSize = PLC_driver.extendList.size();
    if (cells.size() != listSize) {
        // Cells are only ever appended by the driver; a list that shrank
        // was cleared behind its back, and its records mean nothing now.
        if (cells.size() > listSize)
            cells.clear();
        // New records are zero, that is never stored. With 5 records and 8 cells, three are added;
        // if the list shrank to 3, all are dropped first and three zero ones made. The returned
        // reference holds only until a later call resizes again.
        cells.resize(listSize);
    }
    return cells[index];
}

void storedCell(int index, Stamp stamp, bool emptied)
{
    // The bare stamp replaces the whole record, which clears both masks; 0 makes the cell read as
    // never stored.
    cellRecord(index) = emptied ? 0 : stamp;
}

void hostSetImage(int areaType, qint64 address, qint64 count)
{
    const ImageArea a = imageArea(areaType);
    quint64 *rec = imageRecords(areaType);
    if (!rec)
        return;
    const packing::Span s = packing::inside(a.addresses(), address, count);
    if (s.hi <= s.lo)
        return;
    if (a.isWordArea()) {
        for (qint64 i = s.lo; i < s.hi; ++i) {
            quint64 &r = rec[address + i];
            // Assigning the flag afresh also clears a lost mark: the newer host value replaces the
            // one that was lost. The stamp stays, still telling when a reply last stored the word.
            r = (r & kStampMask) | flagsOf(1, kUnconfirmedShift);
        }
        return;
    }
    const qint64 first = address + s.lo;
    const qint64 last = address + s.hi - 1;
    for (qint64 byte = first / 8; byte <= last / 8; ++byte) {
        const quint8 set = bitsInByte(byte, first, last - first + 1);
        quint64 &r = rec[byte];
        // Only the bits being set leave the lost mask; their neighbours in the byte keep both
        // flags.
        r = (r & kStampMask) | flagsOf(unconfirmedOf(r) | set, kUnconfirmedShift) |
            flagsOf(lostOf(r) & ~set, kLostShift);
    }
}

void hostSetCell(int index, quint8 subMask)
{
    quint64 &r = cellRecord(index);
    r = (r & kStampMask) | flagsOf(unconfirmedOf(r) | subMask, kUnconfirmedShift) |
        flagsOf(lostOf(r) & ~subMask, kLostShift);
}

void writeAcknowledged(const RW_VAR &write, bool multiStation, bool relay, Stamp stamp)
{
    if (multiStation)
        endCellWrite(write, WriteEnd::Acknowledged, relay, stamp);
    else
        endImageWrite(write, WriteEnd::Acknowledged, relay, stamp);
}

void writeLost(const RW_VAR &write, bool multiStation)
{
    // For a lost write the relay flag and the stamp have no effect: the length comes from
    // writtenUnits, and endWrite keeps the record's own stamp.
    if (multiStation)
        endCellWrite(write, WriteEnd::Lost, false, 0);
    else
        endImageWrite(write, WriteEnd::Lost, false, 0);
}

void dropped(bool multiStation, int station, Stamp now)
{
    Records &q = records();
    // Never earlier than the last store: a value stored at stamp 1000 and a drop in the same
    // millisecond both get 1000, and ofRange, comparing with <=, calls the value uncertain.
    const Stamp stamp = qMax(now, q.lastStore);
    q.lastDrop = stamp;
    if (multiStation)
        q.stationDrops[station].add(stamp);
    else
        q.singleDrops.add(stamp);
}

bool ofRange(RANGE_QUALITY &out, bool multiStation, int station, int areaType, int address,
             int count, Stamp now)
{
    const ImageArea a = imageArea(areaType);
    if ((!a.isBitArea() && !a.isWordArea()) || address < 0 || count <= 0)
        return false;
    const Records &q = records();
    const Drops *drops = &q.singleDrops;
    // Stands in for a station without drops, so that asking for its quality adds no entry to
    // stationDrops. The loops below may resize the cell records, but not the hash that drops
    // points into.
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
    if (units > 0 && a.isWordArea()) {
        for (qint64 i = s.lo; i < s.hi; ++i) {
            quint64 r = 0;
            if (!multiStation) {
                r = imageRecords(areaType)[address + i];
            } else {
                const int index = station_image::findExisting(station, areaType, int(address + i));
                r = index < 0 ? 0 : cellRecord(index);
            }
            sum.add(r, 1);
        }
    } else if (units > 0) {
        const qint64 first = address + s.lo;
        const qint64 last = address + s.hi - 1;
        for (qint64 byte = first / 8; byte <= last / 8; ++byte) {
            quint64 r = 0;
            if (!multiStation) {
                r = imageRecords(areaType)[byte];
            } else {
                const int index = station_image::findExisting(station, areaType, int(byte * 8));
                r = index < 0 ? 0 : cellRecord(index);
            }
            sum.add(r, bitsInByte(byte, first, last - first + 1));
        }
    }

    const bool stored = sum.newest != 0;
    // Without any drop lastDrop is 0, below every real stamp, so nothing is uncertain. One element
    // stored before the drop makes the whole range uncertain, even if the others were read again
    // since.
    const bool uncertain = stored && sum.oldest <= sum.lastDrop;
    quint32 states = 0;
    states |= sum.unread ? 1u << TARVIK_QUALITY_UNREAD : 0;
    states |= sum.lost ? 1u << TARVIK_QUALITY_LOST_WRITE : 0;
    states |= sum.unconfirmed ? 1u << TARVIK_QUALITY_UNCONFIRMED : 0;
    states |= uncertain ? 1u << TARVIK_QUALITY_UNCERTAIN : 0;
    states |= sum.someClean ? 1u << TARVIK_QUALITY_GOOD : 0;

    out.state = TARVIK_QUALITY_GOOD;
    // The highest-numbered state present wins, so the order of the TARVIK_QUALITY constants is
    // their ranking; states still reports all that apply.
    for (quint32 st = TARVIK_QUALITY_UNREAD; st > TARVIK_QUALITY_GOOD; --st) {
        if (states & (1u << st)) {
            out.state = st;
            break;
        }
    }
    out.states = states;
    out.units = quint32(units);
    // One unread unit leaves the oldest age unknown, while the newest is still given if any unit
    // was stored.
    out.oldestAgeMs = !stored || sum.unread ? TARVIK_QUALITY_NO_AGE : ageOf(now, sum.oldest);
    out.newestAgeMs = stored ? ageOf(now, sum.newest) : TARVIK_QUALITY_NO_AGE;
    // Counts drops since the oldest stored value, or all those kept when nothing was stored.
    out.failures = drops->since(stored ? sum.oldest : 0);
    return true;
}

} // namespace quality
