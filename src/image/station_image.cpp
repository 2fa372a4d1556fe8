// Per-station cells: lookup through extendIndex, write-through, reply store
// and host read.
#include "image/station_image.h"

#include "image/image_areas.h"
#include "image/packing.h"
#include "image/payload_digits.h"
#include "image/quality_hooks.h"
#include "image/register_image.h"

#include <cstring>
#include <type_traits>
#include <utility>

namespace
{

// Rebuilds extendIndex from extendList: the first cell of each key wins,
// as a scan from the front would find it.
void rebuildIndex(RegisterImage &d)
{
    d.extendIndex.clear();
    d.extendIndex.reserve(d.extendList.size());
    for (int i = 0; i < d.extendList.size(); ++i) {
        const EXTENDVAR &c = d.extendList.at(i);
        const ExtendKey key{c.station, c.areaType, c.address};
        if (!d.extendIndex.contains(key))
            d.extendIndex.insert(key, i);
    }
}

// Index of the cell with key, or -1. The index is trusted only while it
// still names a cell with that key; a list changed behind its back (cleared
// or filled directly) makes it rebuild.
int findCell(RegisterImage &d, const ExtendKey &key)
{
    for (int attempt = 0; attempt < 2; ++attempt) {
        const auto it = d.extendIndex.constFind(key);
        if (it != d.extendIndex.constEnd()) {
            const int i = it.value();
            if (i >= 0 && i < d.extendList.size()) {
                const EXTENDVAR &c = d.extendList.at(i);
                if (c.station == key.station && c.areaType == key.areaType &&
                    c.address == key.address)
                    return i;
            }
        } else if (d.extendIndex.size() == d.extendList.size()) {
            return -1;
        }
        rebuildIndex(d);
    }
    return d.extendIndex.value(key, -1);
}

// Whether c is the cell of the key: one test of the three fields at once.
bool hasKey(const EXTENDVAR &c, int station, int areaType, int address)
{
    return ((c.station ^ station) | (c.areaType ^ areaType) | (c.address ^ address)) == 0;
}

// The cells of one call's addresses, found in turn by the chosen lookup:
// for changing them (Cells<true>, the list detached as its operator[]
// would) or for reading them (Cells<false>, the list left shared).
//
// The run lookup is a speed trick. A reply or a write covers consecutive
// addresses, and the cells of a range are made in address order: one after
// the other, or every k-th cell when k stations' ranges were made by turns
// (or backwards, for a range made from its end). So the cell as far on
// from the one found last as that one was from the one before usually
// holds the next address: taking it when its key is the one sought saves a
// hash lookup a cell, which was most of what storing a big relay reply
// cost. Any cell with the key is the one the index gives while the index
// covers the list one entry a cell (same sizes); a list cleared or filled
// behind the index's back, where the hash lookup would rebuild the index or
// create a cell, goes to cellIndex, as does any other miss. Sizes
// cannot tell a list refilled behind the index's back to exactly the
// index's size: there the index takes the refilled cells for unknown and
// makes new ones, where the run takes the refilled ones. The
// cell found last is also taken again for its own key (the bits of one
// byte): nothing moves cells between the lookups of one call. Only
// cellIndex changes the list or the index meanwhile, so the list's
// nodes and size are taken after each call of it, and the cells are then
// reached through them without the checks of QList's accessors.
template <bool forChange> class Cells
{
    using List = std::conditional_t<forChange, QList<EXTENDVAR>, const QList<EXTENDVAR>>;
    using Cell = std::conditional_t<forChange, EXTENDVAR, const EXTENDVAR>;
    using Nodes = decltype(std::declval<List &>().begin());

  public:
    Cells(RegisterImage &d, station_image::Lookup lookup)
        : d_(d), byRun_(lookup == station_image::Lookup::byRun)
    {
    }

    Cell &at(int station, int areaType, int address)
    {
        // Only when the run is open is last_ a cell below runSize_.
        if (unsigned(last_) < unsigned(runSize_)) {
            const int guess = last_ + step_;
            if (unsigned(guess) < unsigned(runSize_) &&
                hasKey(nodes_[guess], station, areaType, address))
                return nodes_[last_ = guess];
            if (hasKey(nodes_[last_], station, areaType, address))
                return nodes_[last_];
        }
        const int found = station_image::cellIndex(d_, station, areaType, address);
        step_ = last_ < 0 || found == last_ ? 1 : found - last_;
        last_ = found;
        List &list = d_.extendList;
        if (!byRun_)
            return list[last_];
        nodes_ = list.begin();
        runSize_ = d_.extendIndex.size() == list.size() ? list.size() : 0;
        return nodes_[last_];
    }

    // Index of the cell at() gave last.
    int lastIndex() const { return last_; }

  private:
    RegisterImage &d_;
    const bool byRun_;
    int last_ = -1;
    int step_ = 1;    // from the cell found before last_ to last_
    int runSize_ = 0; // the list's size while the run is open, else 0
    Nodes nodes_{};
};

// Sets a cell's n bytes. A value of at least n bytes is cut to n and
// overwritten where it lies (resize and data() detach a shared one first),
// so storing a range again allocates nothing, nor does the first store into
// a new cell's four zero bytes; a shorter one is replaced.
template <int n> void assign(QByteArray &value, const char (&bytes)[n])
{
    const int size = value.size();
    if (size == n) {
        std::memcpy(value.data(), bytes, size_t(n));
    } else if (size > n) {
        value.resize(n);
        std::memcpy(value.data(), bytes, size_t(n));
    } else {
        value = QByteArray(bytes, n);
    }
}

// First bit of the cell that holds bit n (n not negative).
int cellOfBit(qint64 n)
{
    return int(n / 8 * 8);
}

using areas::floorDiv8;

} // namespace

namespace station_image
{

int cellIndex(RegisterImage &d, int station, int areaType, int address)
{
    const ExtendKey key{station, areaType, address};
    const int found = findCell(d, key);
    if (found >= 0)
        return found;

    EXTENDVAR c;
    c.station = station;
    c.areaType = areaType;
    c.address = address;
    c.value = QByteArray(4, '\0');
    d.extendList.append(c);
    const int index = d.extendList.size() - 1;
    d.extendIndex.insert(key, index);
    return index;
}

void write(RegisterImage &d, const RW_VAR &var, Lookup lookup)
{
    Cells<true> cells(d, lookup);
    const ImageArea a = imageArea(d, var.areaType);
    const qint64 limit = a.addresses();
    const qint64 count = qMin<qint64>(var.count, limit);
    const char *v = var.data.constData();
    if (a.isWordArea()) {
        // A word whose two bytes are not both given is skipped and gets no cell.
        const packing::Span s =
            packing::inside(limit, var.address, qMin<qint64>(count, var.data.size() / 2));
        for (qint64 i = s.lo; i < s.hi; ++i) {
            const char bytes[2] = {v[2 * i], v[2 * i + 1]};
            assign(cells.at(var.station, var.areaType, int(var.address + i)).value, bytes);
            quality::hook::hostSetCell(d, cells.lastIndex(), 1);
        }
    } else if (a.isBitArea()) {
        // The cell is looked up (and so created) even when the bit is then skipped.
        const packing::Span s = packing::inside(limit, var.address, count);
        for (qint64 i = s.lo; i < s.hi; ++i) {
            const qint64 n = var.address + i;
            EXTENDVAR &c = cells.at(var.station, var.areaType, cellOfBit(n));
            if (c.value.isEmpty() || i >= var.data.size())
                continue;
            const quint8 mask = quint8(1u << (n & 7));
            const quint8 b = quint8(c.value.at(0));
            const char bits[1] = {char(v[i] == 1 ? (b | mask) : (b & ~mask))};
            assign(c.value, bits);
            quality::hook::hostSetCell(d, cells.lastIndex(), mask);
        }
    }
}

void store(RegisterImage &d, const QByteArray &reply, const Protocol &head, quint64 stamp,
           Lookup lookup)
{
    const RW_VAR &var = head.var;
    const ImageArea a = imageArea(d, var.areaType);
    if (head.dataPos < 0 || (!a.isWordArea() && !a.isBitArea()))
        return;
    const char *r = reply.constData();
    const qint64 size = reply.size();
    const qint64 pos = head.dataPos;
    Cells<true> cells(d, lookup);
    if (a.isWordArea()) {
        const qint64 n = qMin<qint64>(head.dataLen / 4, a.elements);
        const packing::Span s = packing::inside(a.elements, var.address, n);
        // Words before whole have their four characters in the reply; the
        // cells of the others are emptied.
        const qint64 whole = qBound(s.lo, (size - pos) / 4, s.hi);
        for (qint64 i = s.lo; i < whole; ++i) {
            const char *t = r + pos + 4 * i;
            const char bytes[2] = {char(payload::byteAt(t)), char(payload::byteAt(t + 2))};
            assign(cells.at(var.station, var.areaType, int(var.address + i)).value, bytes);
            quality::hook::storedCell(d, cells.lastIndex(), stamp, false);
        }
        for (qint64 i = whole; i < s.hi; ++i) {
            cells.at(var.station, var.areaType, int(var.address + i)).value.clear();
            quality::hook::storedCell(d, cells.lastIndex(), stamp, true);
        }
    } else {
        // Byte i of the payload holds the eight bits of cell first + 8i.
        const qint64 firstByte = floorDiv8(var.address);
        const qint64 n = qMin<qint64>(head.dataLen / 2, a.elements);
        const packing::Span s = packing::inside(a.elements, firstByte, n);
        // Likewise with two characters a byte.
        const qint64 whole = qBound(s.lo, (size - pos) / 2, s.hi);
        for (qint64 i = s.lo; i < whole; ++i) {
            const char bits[1] = {char(payload::byteAt(r + pos + 2 * i))};
            assign(cells.at(var.station, var.areaType, int((firstByte + i) * 8)).value, bits);
            quality::hook::storedCell(d, cells.lastIndex(), stamp, false);
        }
        for (qint64 i = whole; i < s.hi; ++i) {
            cells.at(var.station, var.areaType, int((firstByte + i) * 8)).value.clear();
            quality::hook::storedCell(d, cells.lastIndex(), stamp, true);
        }
    }
}

int findExisting(RegisterImage &d, int station, int areaType, int address)
{
    return findCell(d, ExtendKey{station, areaType, address});
}

void read(RegisterImage &d, QByteArray &out, int station, int areaType, int address, int count,
          Lookup lookup)
{
    const ImageArea a = imageArea(d, areaType);
    const qint64 limit = a.addresses();
    if ((!a.isWordArea() && !a.isBitArea()) || count <= 0)
        return;
    const qint64 n = qMin<qint64>(count, limit);
    const packing::Span s = packing::inside(limit, address, n);
    Cells<false> cells(d, lookup);
    if (a.isWordArea()) {
        if (out.size() < 2 * n)
            out.resize(int(2 * n));
        char *o = out.data();
        std::memset(o, 0, size_t(2 * n));
        for (qint64 i = s.lo; i < s.hi; ++i) {
            const QByteArray &v = cells.at(station, areaType, int(address + i)).value;
            if (v.size() >= 2) {
                o[2 * i] = v.at(0);
                o[2 * i + 1] = v.at(1);
            }
        }
    } else {
        if (out.size() < n)
            out.resize(int(n));
        char *o = out.data();
        std::memset(o, 0, size_t(n));
        for (qint64 i = s.lo; i < s.hi; ++i) {
            const qint64 bit = address + i;
            const QByteArray &v = cells.at(station, areaType, cellOfBit(bit)).value;
            if (!v.isEmpty())
                o[i] = char((quint8(v.at(0)) >> (bit & 7)) & 1);
        }
    }
}

int ExistingCells::miss(int station, int areaType, int address)
{
    const RegisterImage &d = *d_;
    const int found = findExisting(*d_, station, areaType, address);
    if (found < 0)
        return -1;
    step_ = last_ < 0 || found == last_ ? 1 : found - last_;
    last_ = found;
    nodes_ = d.extendList.constBegin();
    runSize_ = d.extendIndex.size() == d.extendList.size() ? d.extendList.size() : 0;
    return found;
}

void readExisting(RegisterImage &d, QByteArray &out, int station, int areaType, int address,
                  int count)
{
    const ImageArea a = imageArea(d, areaType);
    const qint64 limit = a.addresses();
    if ((!a.isWordArea() && !a.isBitArea()) || count <= 0)
        return;
    const qint64 n = qMin<qint64>(count, limit);
    const packing::Span s = packing::inside(limit, address, n);
    const QList<EXTENDVAR> &list = d.extendList;
    const bool words = a.isWordArea();
    if (out.size() < (words ? 2 * n : n))
        out.resize(int(words ? 2 * n : n));
    char *o = out.data();
    std::memset(o, 0, size_t(words ? 2 * n : n));
    ExistingCells cells(d);
    for (qint64 i = s.lo; i < s.hi; ++i) {
        const qint64 unit = address + i;
        const int index = cells.indexOf(station, areaType, words ? int(unit) : cellOfBit(unit));
        if (index < 0)
            continue;
        const QByteArray &v = list.at(index).value;
        if (words && v.size() >= 2) {
            o[2 * i] = v.at(0);
            o[2 * i + 1] = v.at(1);
        } else if (!words && !v.isEmpty()) {
            o[i] = char((quint8(v.at(0)) >> (unit & 7)) & 1);
        }
    }
}

} // namespace station_image
