// Per-station cells: lookup through extendIndex, write-through, reply store
// and host read.
#include "core/station_image.h"

#include "core/image_areas.h"
#include "core/tarvik.h"
#include "image/packing.h"
#include "image/payload_digits.h"
#include "tarvik_internal.h"

#include <cstring>

namespace
{

// Rebuilds extendIndex from extendList: the first cell of each key wins,
// as a scan from the front would find it.
void rebuildIndex()
{
    Tarvik &d = PLC_driver;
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
int findCell(const ExtendKey &key)
{
    Tarvik &d = PLC_driver;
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
        rebuildIndex();
    }
    return d.extendIndex.value(key, -1);
}

EXTENDVAR &cell(int station, int areaType, int address)
{
    return PLC_driver.extendList[ExtendFindSameVar(station, areaType, address)];
}

// First bit of the cell that holds bit n (n not negative).
int cellOfBit(qint64 n)
{
    return int(n / 8 * 8);
}

// Floor of a / 8, also for negative a.
qint64 floorDiv8(qint64 a)
{
    return a >= 0 ? a / 8 : -((-a + 7) / 8);
}

} // namespace

int ExtendFindSameVar(int station, int areaType, int address)
{
    const ExtendKey key{station, areaType, address};
    const int found = findCell(key);
    if (found >= 0)
        return found;

    Tarvik &d = PLC_driver;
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

namespace station_image
{

void write(const RW_VAR &var)
{
    const ImageArea a = imageArea(var.areaType);
    const qint64 limit = a.addresses();
    const qint64 count = qMin<qint64>(var.count, limit);
    const char *v = var.data.constData();
    if (a.isWordArea()) {
        // A word whose two bytes are not both given is skipped and gets no cell.
        const packing::Span s =
            packing::inside(limit, var.address, qMin<qint64>(count, var.data.size() / 2));
        for (qint64 i = s.lo; i < s.hi; ++i)
            cell(var.station, var.areaType, int(var.address + i)).value = QByteArray(v + 2 * i, 2);
    } else if (a.isBitArea()) {
        // The cell is looked up (and so created) even when the bit is then skipped.
        const packing::Span s = packing::inside(limit, var.address, count);
        for (qint64 i = s.lo; i < s.hi; ++i) {
            const qint64 n = var.address + i;
            EXTENDVAR &c = cell(var.station, var.areaType, cellOfBit(n));
            if (c.value.isEmpty() || i >= var.data.size())
                continue;
            const quint8 mask = quint8(1u << (n & 7));
            const quint8 b = quint8(c.value.at(0));
            c.value = QByteArray(1, char(v[i] == 1 ? (b | mask) : (b & ~mask)));
        }
    }
}

void store(const QByteArray &reply, const Protocol &head)
{
    const RW_VAR &var = head.var;
    const ImageArea a = imageArea(var.areaType);
    if (head.dataPos < 0 || (!a.isWordArea() && !a.isBitArea()))
        return;
    const char *r = reply.constData();
    const qint64 size = reply.size();
    const qint64 pos = head.dataPos;
    if (a.isWordArea()) {
        const qint64 n = qMin<qint64>(head.dataLen / 4, a.elements);
        const packing::Span s = packing::inside(a.elements, var.address, n);
        for (qint64 i = s.lo; i < s.hi; ++i) {
            EXTENDVAR &c = cell(var.station, var.areaType, int(var.address + i));
            const qint64 k = pos + 4 * i;
            if (k + 3 < size) {
                const char bytes[2] = {char(payload::byteAt(r + k)),
                                       char(payload::byteAt(r + k + 2))};
                c.value = QByteArray(bytes, 2);
            } else {
                c.value.clear();
            }
        }
    } else {
        // Byte i of the payload holds the eight bits of cell first + 8i.
        const qint64 firstByte = floorDiv8(var.address);
        const qint64 n = qMin<qint64>(head.dataLen / 2, a.elements);
        const packing::Span s = packing::inside(a.elements, firstByte, n);
        for (qint64 i = s.lo; i < s.hi; ++i) {
            EXTENDVAR &c = cell(var.station, var.areaType, int((firstByte + i) * 8));
            const qint64 k = pos + 2 * i;
            if (k + 1 < size)
                c.value = QByteArray(1, char(payload::byteAt(r + k)));
            else
                c.value.clear();
        }
    }
}

void read(QByteArray &out, int station, int areaType, int address, int count)
{
    const ImageArea a = imageArea(areaType);
    const qint64 limit = a.addresses();
    if ((!a.isWordArea() && !a.isBitArea()) || count <= 0)
        return;
    const qint64 n = qMin<qint64>(count, limit);
    const Tarvik &d = PLC_driver;
    const packing::Span s = packing::inside(limit, address, n);
    if (a.isWordArea()) {
        if (out.size() < 2 * n)
            out.resize(int(2 * n));
        char *o = out.data();
        std::memset(o, 0, size_t(2 * n));
        for (qint64 i = s.lo; i < s.hi; ++i) {
            const QByteArray &v =
                d.extendList.at(ExtendFindSameVar(station, areaType, int(address + i))).value;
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
            const QByteArray &v =
                d.extendList.at(ExtendFindSameVar(station, areaType, cellOfBit(bit))).value;
            if (!v.isEmpty())
                o[i] = char((quint8(v.at(0)) >> (bit & 7)) & 1);
        }
    }
}

} // namespace station_image
