// Bit and word packing between value arrays and image storage.
//
// Every routine serves only positions in [0, limit) of its storage: writes
// skip the others, reads give 0 for them. Positions and counts are 64-bit so
// that start + count never overflows.
#ifndef TARVIK_IMAGE_PACKING_H
#define TARVIK_IMAGE_PACKING_H

#include <QtCore/QByteArray>

#include <limits>

namespace packing
{

// Limit for storage the caller vouches for: only negative positions are
// refused.
constexpr qint64 kUnbounded = std::numeric_limits<qint64>::max();

// Bit start + i becomes 1 when values[i] is exactly 1, 0 for any other byte;
// bits past the end of values keep their state.
void setBits(quint8 *area, qint64 limit, qint64 start, qint64 count, const QByteArray &values);

// Word start + i becomes values[2i] + 256 * values[2i + 1] when both bytes
// exist; otherwise it keeps its value.
void setWords(quint16 *area, qint64 limit, qint64 start, qint64 count, const QByteArray &values);

// out[i] = bit start + i (0 or 1). out grows to count bytes when shorter and
// is never truncated.
void getBits(QByteArray &out, const quint8 *area, qint64 limit, qint64 start, qint64 count);

// out[2i], out[2i + 1] = low and high byte of word start + i. out grows to
// 2 * count bytes when shorter and is never truncated.
void getWords(QByteArray &out, const quint16 *area, qint64 limit, qint64 start, qint64 count);

// The part [lo, hi) of i in [0, count) for which start + i lies in
// [0, limit); lo == hi when there is none. Inline: every stored reply asks.
struct Span {
    qint64 lo;
    qint64 hi;
};
inline Span inside(qint64 limit, qint64 start, qint64 count)
{
    if (count <= 0 || limit <= 0)
        return {0, 0};
    const qint64 lo = start < 0 ? qMin(-start, count) : 0;
    const qint64 end = qMin(start + count, limit); // start + count: two ints, no overflow
    const qint64 hi = qMax(end - start, lo);
    return {lo, qMin(hi, count)};
}

// The usual case of inside() in 32-bit arithmetic, for an int limit (an
// image area's size) and a start in [0, limit): the span is then
// [0, countInside(...)). -1 for any other start, which inside() decides. A
// 32-bit target spends two or three instructions on each 64-bit compare,
// add and choice of inside(), and every stored reply asks.
inline int countInside(int limit, int start, int count)
{
    if (start < 0 || start >= limit)
        return -1;
    const int room = limit - start;
    return count <= 0 ? 0 : (count < room ? count : room);
}

} // namespace packing

#endif
