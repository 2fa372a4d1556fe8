// The bounded loops behind the exported packing routines.
#include "image/packing.h"

#include <cstring>

namespace packing
{

void setBits(quint8 *area, qint64 limit, qint64 start, qint64 count, const QByteArray &values)
{
    if (!area)
        return;
    // Cut to the values present, then to the storage: limit 100, start -2 and count 5 give i in
    // [2, 5), so values[2] lands in bit 0.
    const Span s = inside(limit, start, qMin<qint64>(count, values.size()));
    const char *v = values.constData();
    for (qint64 i = s.lo; i < s.hi; ++i) {
        const qint64 n = start + i;
        // Bit 10 is bit 2 of byte 1: 10 >> 3 is 1 and 10 & 7 is 2.
        const quint8 mask = quint8(1u << (n & 7));
        if (v[i] == 1)
            area[n >> 3] |= mask;
        else
            area[n >> 3] &= quint8(~mask);
    }
}

void setWords(quint16 *area, qint64 limit, qint64 start, qint64 count, const QByteArray &values)
{
    if (!area)
        return;
    // The division drops an odd last byte: 5 bytes write 2 words.
    const Span s = inside(limit, start, qMin<qint64>(count, values.size() / 2));
    // Read as unsigned, or a low byte of 0x80 and above could be sign-extended over the high byte.
    const uchar *v = reinterpret_cast<const uchar *>(values.constData());
    for (qint64 i = s.lo; i < s.hi; ++i)
        area[start + i] = quint16(v[2 * i] | (v[2 * i + 1] << 8));
}

namespace
{

// Grows out to at least size bytes, keeping what it holds; gives its data.
char *outputOf(QByteArray &out, qint64 size)
{
    if (out.size() < size)
        out.resize(int(size));
    return out.data();
}

} // namespace

void getBits(QByteArray &out, const quint8 *area, qint64 limit, qint64 start, qint64 count)
{
    if (!area || count <= 0)
        return;
    // Keeps the size within the int that outputOf passes to resize.
    count = qMin<qint64>(count, std::numeric_limits<int>::max());
    char *o = outputOf(out, count);
    const Span s = inside(limit, start, count);
    // out may still hold older bytes, so positions outside the span are cleared explicitly. With
    // an empty span lo equals hi, and the two memsets together clear all count bytes.
    std::memset(o, 0, size_t(s.lo));
    for (qint64 i = s.lo; i < s.hi; ++i) {
        const qint64 n = start + i;
        o[i] = char((area[n >> 3] >> (n & 7)) & 1);
    }
    std::memset(o + s.hi, 0, size_t(count - s.hi));
}

void getWords(QByteArray &out, const quint16 *area, qint64 limit, qint64 start, qint64 count)
{
    if (!area || count <= 0)
        return;
    // Halved because each word takes two bytes of an int-sized array.
    count = qMin<qint64>(count, std::numeric_limits<int>::max() / 2);
    char *o = outputOf(out, 2 * count);
    const Span s = inside(limit, start, count);
    std::memset(o, 0, size_t(2 * s.lo));
    for (qint64 i = s.lo; i < s.hi; ++i) {
        const quint16 w = area[start + i];
        o[2 * i] = char(w & 0xFF);
        o[2 * i + 1] = char(w >> 8);
    }
    std::memset(o + 2 * s.hi, 0, size_t(2 * (count - s.hi)));
}

} // namespace packing
