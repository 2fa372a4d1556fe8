// Facts of the driver's contract the checks compare with, written from the
// sizes of the frames' fields and the documented codes, not taken from the
// driver's own tables.
#ifndef TARVIK_FUZZ_CONTRACT_H
#define TARVIK_FUZZ_CONTRACT_H

#include "tarvik_records.h"

#include <QtCore/QString>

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

// The address an address text names, computed from the notation: decimal for
// area types outside 0..4, decimal word and hex bit digit for 0..4; -1 for an
// empty text there and for a bit number beyond the int range.
qint64 expectedAddress(int areaType, const QString &text);

} // namespace fuzz

#endif
