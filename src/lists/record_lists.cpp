#include "lists/record_lists.h"

#include "lists/blocks.h"

#include <algorithm>

namespace lists
{

void appendBlocks(int total, int size, RW_VAR &var, QList<RW_VAR> &list)
{
    forEachBlock(var.address, total, size, size, [&var, &list](int address, int count) {
        var.address = address;
        var.count = count;
        list.append(var);
    });
}

// The comparison is strict, as in an exchange sort that swaps only smaller
// neighbours, so equal addresses keep their order.
void sortByAddress(QList<RW_VAR> &list)
{
    if (list.size() < 2)
        return;
    std::stable_sort(list.begin(), list.end(),
                     [](const RW_VAR &a, const RW_VAR &b) { return a.address < b.address; });
}

} // namespace lists
