// The value bytes of one piece of a screen write (core/access/host_access.cpp): the
// host's bytes from the piece's first unit on, one byte a bit and two a
// word, with 0 for every byte beyond the end of the host's array.
//
// plain() builds a fresh array for every piece. shared() gives the same
// bytes, but a one-bit piece gets no array of its own: it is a copy of one
// of 256 one-byte arrays, made once and shared by every piece of that
// value. Copying a QByteArray counts a reference, and whoever changes a
// copy later gets an array of its own first, so the queue holds the same
// values either way. A screen write of a thousand bits would otherwise
// allocate a thousand one-byte arrays and free them again as the pieces are
// sent. tests/fast_paths_test.cpp compares the two for every byte value,
// offset and length of the host's array.
#ifndef TARVIK_LISTS_PIECE_VALUES_H
#define TARVIK_LISTS_PIECE_VALUES_H

#include <QtCore/QByteArray>
#include <QtCore/QtGlobal>

#include <algorithm>
#include <array>

namespace piece_values
{

// The bytes of a piece of `count` bits or words that starts `offset` units
// into the write (offset >= 0), in an array of its own.
inline QByteArray plain(bool bits, qint64 offset, int count, const QByteArray &values)
{
    const qint64 first = bits ? offset : 2 * offset;
    const int size = bits ? count : 2 * count;
    QByteArray data(size, '\0');
    const qint64 available = qBound<qint64>(0, values.size() - first, size);
    if (available > 0)
        std::copy_n(values.constData() + first, available, data.data());
    return data;
}

// The one-byte array of every byte value, made on first use. The arrays live
// on the heap, not in the library's constant data, so a copy the host still
// holds stays good after the library is unloaded.
inline const QByteArray &oneByte(unsigned char value)
{
    static const std::array<QByteArray, 256> arrays = [] {
        std::array<QByteArray, 256> a;
        for (int v = 0; v < 256; ++v)
            a[std::size_t(v)] = QByteArray(1, char(v));
        return a;
    }();
    return arrays[value];
}

// The same bytes as plain(); a one-bit piece shares its array.
inline QByteArray shared(bool bits, qint64 offset, int count, const QByteArray &values)
{
    if (!bits || count != 1)
        return plain(bits, offset, count, values);
    const bool inside = offset < values.size();
    return oneByte(inside ? static_cast<unsigned char>(values.at(int(offset))) : 0);
}

} // namespace piece_values

#endif
