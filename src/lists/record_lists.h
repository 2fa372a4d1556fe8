// Lists of request records: one record cut into blocks, a list ordered by
// address. Core's exported WhetherGroup and Bubble_Sort are wrappers over
// these.
#ifndef TARVIK_LISTS_RECORD_LISTS_H
#define TARVIK_LISTS_RECORD_LISTS_H

#include "tarvik_records.h"

#include <QtCore/QList>

namespace lists
{

// Appends to `list` one copy of `var` per block of at most `size` units of
// the `total` units from var.address (lists::forEachBlock, blocks one size
// apart); `var` is left holding the last block's address and count. Nothing
// is appended, and `var` is left as it was, when total <= 0 or size < 1.
void appendBlocks(int total, int size, RW_VAR &var, QList<RW_VAR> &list);

// Ascending address; entries with equal addresses keep their order.
void sortByAddress(QList<RW_VAR> &list);

} // namespace lists

#endif
