// Facts of the driver's contract the checks compare with, written from the
// sizes of the frames' fields and the documented codes, not taken from the
// driver's own tables.
#ifndef TARVIK_FUZZ_CONTRACT_H
#define TARVIK_FUZZ_CONTRACT_H

#include "tarvik_records.h"

#include <QtCore/QPair>
#include <QtCore/QString>
#include <QtCore/QVector>

namespace fuzz
{

// The queue limit of the coalescing and splitting paths.
constexpr int kQueueLimit = 1024;

// True for the codes DataCom returns: 0, 1, 100 and the drop codes.
bool isResultCode(int code);

// What a link or relay frame can carry, from the sizes of its fields: one
// byte of byte address and one of byte count in a link frame, two bytes of
// count in a relay read.
bool linkCanWrite(const RW_VAR &request);
bool linkCanRead(const RW_VAR &request);
bool relayCanRead(const RW_VAR &request);
// A relay frame's first byte states its whole length, 22 + n for n value
// bytes: a relay write carries at most 233 value bytes.
bool relayCanWrite(const RW_VAR &request);

// The address an address text names, computed from the notation: decimal for
// area types outside 0..4, decimal word and hex bit digit for 0..4; -1 for an
// empty text there and for a bit number beyond the int range.
qint64 expectedAddress(int areaType, const QString &text);

// The blocks (address, count) a one-shot read of `count` units from
// `address` is cut into, blockSize at most each, in ascending order: for a
// bit area from the byte holding the first bit, (address mod 8 + count) / 8
// + 1 bytes in blocks of blockSize bytes, 8 * blockSize bits apart; for any
// other area type `count` units in blocks blockSize apart. A count beyond
// the area is cut to the area's size first (10,000 for area types outside
// 0..9); a block whose first address lies outside the int range is left out.
QVector<QPair<int, int>> onceBlocks(int areaType, qint64 address, int count, int blockSize);

} // namespace fuzz

#endif
