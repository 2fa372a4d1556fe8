// Cutting a range into blocks, shared by the read list builders, the
// one-shot queue and the pieces of a screen write (core/access/host_access.cpp).
//
// All arithmetic is done in 64 bits: a block whose first address would not
// fit an int is not built, so addresses near the top of the int range cannot
// wrap around.
#ifndef TARVIK_LISTS_BLOCKS_H
#define TARVIK_LISTS_BLOCKS_H

#include "areas/area_table.h"

#include <QtCore/QtGlobal>

#include <limits>

namespace lists
{

// Cuts `length` units that begin at `start` into blocks of at most `size`
// units, the last one holding the remainder. Block j begins at
// start + j * step. Calls emit(int address, int count) once per block, in
// ascending order. Nothing is emitted when length <= 0 or size < 1.
template <class Emit>
void forEachBlock(qint64 start, qint64 length, qint64 size, qint64 step, Emit &&emit)
{
    if (length <= 0 || size < 1)
        return;
    constexpr qint64 kIntMin = std::numeric_limits<int>::min();
    constexpr qint64 kIntMax = std::numeric_limits<int>::max();
    if (length <= size) { // the usual case: one block, no division
        if (start >= kIntMin && start <= kIntMax)
            emit(int(start), int(length));
        return;
    }
    const qint64 blocks = length / size + (length % size != 0 ? 1 : 0);
    for (qint64 j = 0; j < blocks; ++j) {
        const qint64 address = start + j * step;
        if (address > kIntMax)
            break;
        if (address < kIntMin)
            continue;
        const qint64 rest = length - j * size;
        emit(int(address), int(rest < size ? rest : size));
    }
}

// The range one request covers before it is cut into blocks of blockSize,
// as the multi-station build and the one-shot queue see it.
struct BlockRange {
    qint64 start = 0;
    qint64 length = 0; // bytes for bit areas, units of the area otherwise
    qint64 step = 0;   // distance between the first addresses of two blocks
};

// Bit areas: from the byte holding bit `address`, (address mod 8 + count) / 8
// + 1 bytes; blocks of blockSize bytes lie 8 * blockSize bits apart. Every
// other area type: `count` units from `address`, blocks blockSize apart.
// A negative count covers nothing; a count beyond the area is cut to the
// area's size first.
inline BlockRange blockRange(int areaType, qint64 address, int count, qint64 blockSize)
{
    BlockRange range;
    if (count < 0 || blockSize < 1)
        return range;
    const qint64 units = areas::clipCount(areaType, count);
    if (areas::isBitArea(areaType)) {
        const qint64 offset = ((address % 8) + 8) % 8;
        range.start = address - offset;
        range.length = (offset + units) / 8 + 1;
        range.step = 8 * blockSize;
    } else {
        range.start = address;
        range.length = units;
        range.step = blockSize;
    }
    return range;
}

} // namespace lists

#endif
