/*
 * Gives every write to a range a running number, encodes that number in the value written, and
 * later judges from a value shown on a screen whether it could have been there. Numbers are issued
 * by next(), and confirmations and finished reads raise the lowest number a station may still
 * show. A caller takes confirmedNumbers() before a read and hands it to readEnded() after it;
 * likewise it takes floors() before looking at the values and calls check() afterwards. The
 * counters are atomics and the examples have a mutex.
 */
#include "value_sequence.h"

#include <QtCore/QJsonArray>

namespace
{

constexpr int kExamples = 16;

bool isBitRange(const Slot &range)
{
    return range.area <= 6;
}

// A range of `bits` bits (16 for one word, 32 for two): its numbers and
// their codes are the integers below 2^bits.
struct Code {
    // Must stay declared before mask, which is computed from it. Shifting a 32-bit 1 by 32 is
    // undefined, so the full mask is written out for that width.
    int bits;
    quint32 mask;
    explicit Code(const Slot &range)
        : bits(range.count == 1 ? 16 : 32), mask(bits == 32 ? 0xFFFFFFFFu : (1u << bits) - 1)
    {
    }
};

quint32 mul(quint32 a, quint32 b, quint32 mask)
{
    return quint32(quint64(a) * b) & mask;
}

// The inverse of an odd c modulo 2^bits (Newton's iteration doubles the
// correct low bits: 3, 6, 12, 24, 48).
quint32 inverse(quint32 c, quint32 mask)
{
    // The square of an odd number is 1 modulo 8, so c itself is a start with three correct bits.
    // Four rounds already pass 32 bits; a further one leaves the result unchanged.
    quint32 x = c;
    for (int i = 0; i < 5; ++i)
        x = mul(x, (2u - mul(c, x, mask)) & mask, mask);
    return x;
}

// The inverse of y = x ^ (x >> s).
quint32 unshift(quint32 y, int s, int bits)
{
    // The top s bits of y are already those of x, and each round makes at least s more correct.
    // For x = 0x1234 and s = 8, y is 0x1226, and one round gives 0x1226 ^ 0x12 = 0x1234.
    quint32 x = y;
    for (int i = 0; i <= bits / s; ++i)
        x = y ^ (x >> s);
    return x;
}

// Both multipliers must be odd, also after masking to 16 bits, or unmix() could not invert them.
const quint32 kMul1 = 0x7FEB352Du;
const quint32 kMul2 = 0x846CA68Bu;

// Each step can be undone within the width, so different inputs below 2^bits give different codes.
// Zero maps to zero, which next() has to allow for.
quint32 mix(quint32 x, const Code &c)
{
    const int h = c.bits / 2;
    x ^= x >> h;
    x = mul(x, kMul1 & c.mask, c.mask);
    x ^= x >> (h - 1);
    x = mul(x, kMul2 & c.mask, c.mask);
    x ^= x >> h;
    return x;
}

quint32 unmix(quint32 x, const Code &c)
{
    const int h = c.bits / 2;
    x = unshift(x, h, c.bits);
    x = mul(x, inverse(kMul2 & c.mask, c.mask), c.mask);
    x = unshift(x, h - 1, c.bits);
    x = mul(x, inverse(kMul1 & c.mask, c.mask), c.mask);
    x = unshift(x, h, c.bits);
    return x;
}

quint32 keyOf(int slot, const Code &c)
{
    // Adding 1 keeps slot 0 from having the key 0. The odd factor gives different slots different
    // keys, as long as their numbers fit the width.
    return mul(0x9E3779B9u & c.mask, quint32(slot) + 1, c.mask);
}

// The first byte is the lowest, matching valuesOf(): bytes 34 12 give 0x1234.
quint32 codeOf(const QByteArray &values)
{
    quint32 code = 0;
    for (int i = values.size() - 1; i >= 0; --i)
        code = (code << 8) | quint8(values.at(i));
    return code;
}

// The test and the store are separate steps, so each counter needs one raising thread at a time.
void raise(std::atomic<quint32> &floor, quint32 to)
{
    if (floor.load() < to)
        floor.store(to);
}

std::unique_ptr<std::atomic<quint32>[]> zeros(int n) {
    std::unique_ptr<std::atomic<quint32>[]> a(new std::atomic<quint32>[size_t(n)]);
    // Stored explicitly, because before C++20 a default-constructed atomic has no defined value.
    for (int i = 0; i < n; ++i)
        a[size_t(i)].store(0);
    return a;
}

} // namespace

ValueSequences::ValueSequences(const QVector<Slot> &ranges, int stations)
    : ranges(ranges), stations(stations), issued(zeros(ranges.size())),
      confirmedLast(zeros(ranges.size())), stationFloors(zeros(ranges.size() * stations))
{
}

// Number 0 stands for the zeros before any write. A bit carries only the number's parity, so the
// first write sets it to 1 and the second to 0.
QByteArray ValueSequences::valuesOf(const Slot &range, int slot, quint32 number)
{
    if (isBitRange(range))
        return QByteArray(1, char(number & 1));
    const Code c(range);
    const quint32 code = number == 0 ? 0 : mix((number ^ keyOf(slot, c)) & c.mask, c);
    QByteArray values(2 * range.count, '\0');
    for (int i = 0; i < values.size(); ++i)
        values[i] = char((code >> (8 * i)) & 0xFF);
    return values;
}

// Returns false once the numbers are used up, after 65535 for one word, leaving the counter and
// *number unchanged. A word number equal to its key would encode to 0 and look unwritten, so it is
// skipped: 31161 for slot 0.
bool ValueSequences::next(int slot, quint32 *number, QByteArray *values)
{
    const Slot &range = ranges.at(slot);
    const quint32 limit = isBitRange(range) ? 0xFFFFFFFFu : Code(range).mask;
    quint32 n = issued[size_t(slot)].load();
    do {
        if (n >= limit)
            return false;
        *values = valuesOf(range, slot, ++n);
    } while (!isBitRange(range) && codeOf(*values) == 0);
    // Stored before the caller gets the value, so that no screen can show a number above the
    // issued one.
    issued[size_t(slot)].store(n);
    *number = n;
    return true;
}

void ValueSequences::confirmed(int slot, int station, quint32 number)
{
    raise(confirmedLast[size_t(slot)], number);
    // With several stations a confirmed write raises no floor here; only a read that started later
    // does, through readEnded().
    if (stations == 1 && station == 1)
        raise(stationFloors[size_t(index(slot, station))], number);
}

void ValueSequences::confirmedNumbers(QVector<quint32> *out) const
{
    out->resize(ranges.size());
    for (int i = 0; i < ranges.size(); ++i)
        (*out)[i] = confirmedLast[size_t(i)].load();
}

void ValueSequences::readEnded(const RW_VAR &read, const QVector<quint32> &confirmedAtStart)
{
    const int station = stations == 1 ? 1 : read.station;
    if (!validStation(station) || confirmedAtStart.size() != ranges.size())
        return;
    // Units of the read's area, as a screen variable counts them; a bit
    // read that counts bytes is taken as covering fewer bits than it did,
    // which only raises fewer floors.
    for (int i = 0; i < ranges.size(); ++i) {
        const Slot &range = ranges.at(i);
        // Only a range lying wholly inside the read counts. A read of 10 at 100 covers 2 units at
        // 108 but not at 109. The 64-bit sums cannot overflow.
        if (range.area == read.areaType && range.address >= read.address &&
            qint64(range.address) + range.count <= qint64(read.address) + read.count)
            raise(stationFloors[size_t(index(i, station))], confirmedAtStart.at(i));
    }
}

void ValueSequences::floors(const QVector<int> &inside, int station, QVector<quint32> *out) const
{
    out->resize(inside.size());
    const int s = stations == 1 ? 1 : station;
    // An invalid station gets floor 0, which rules out no old value.
    for (int i = 0; i < inside.size(); ++i)
        (*out)[i] = validStation(s) ? stationFloors[size_t(index(inside.at(i), s))].load() : 0;
}

void ValueSequences::check(const QVector<int> &inside, int station, const QVector<quint32> &floors,
                           const QVector<QByteArray> &shown)
{
    for (int i = 0; i < inside.size(); ++i) {
        const int slot = inside.at(i);
        const Slot &range = ranges.at(slot);
        const QByteArray &v = shown.at(i);
        const quint32 floor = floors.at(i);
        const quint32 last = issued[size_t(slot)].load(); // after the read
        bool explained;
        qint64 number = -1;
        ++values;
        if (isBitRange(range)) {
            ++bits;
            // With floor and last both 4 the bit must be 0; with 4 and 5 either value is possible,
            // so only the format is checked.
            const bool decisive = last == floor;
            decisiveBits += decisive;
            explained = v.size() == 1 && (v.at(0) == 0 || v.at(0) == 1) &&
                        (!decisive || quint32(v.at(0)) == (floor & 1));
        } else {
            const Code c(range);
            const quint32 code = codeOf(v);
            // Reverses valuesOf(). Code 0 can only mean number 0, because next() never issues a
            // word that encodes to 0.
            number = code == 0 ? 0 : (unmix(code, c) ^ keyOf(slot, c)) & c.mask;
            explained =
                v.size() == 2 * range.count && quint32(number) >= floor && quint32(number) <= last;
        }
        if (explained)
            continue;
        ++unexplainedCount;
        std::lock_guard<std::mutex> guard(examplesLock);
        bool known = false;
        // One example per range and station, so a single bad range cannot use up the 16 places;
        // the count above still includes every case.
        for (const Example &e : examples)
            known = known || (e.slot == slot && e.station == station);
        if (!known && examples.size() < kExamples)
            examples.append({slot, station,
                             QJsonObject{{"area", range.area},
                                         {"address", range.address},
                                         {"station", station},
                                         {"values", QString::fromLatin1(v.toHex())},
                                         {"number", double(number)},
                                         {"floor", double(floor)},
                                         {"last", double(last)}}});
    }
}

QJsonObject ValueSequences::toJson() const
{
    QJsonArray list;
    {
        std::lock_guard<std::mutex> guard(examplesLock);
        for (const Example &e : examples)
            list.append(e.json);
    }
    return QJsonObject{{"values", double(values.load())},
                       {"bits", double(bits.load())},
                       {"decisiveBits", double(decisiveBits.load())},
                       {"unexplained", double(unexplainedCount.load())},
                       {"examples", list}};
}
