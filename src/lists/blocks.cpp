// The exported list helpers: cutting a request into blocks and ordering a
// list by address.
#include "lists/blocks.h"

#include "tarvik_internal.h"

#include <algorithm>

void WhetherGroup(int total, int size, RW_VAR *var, QList<RW_VAR> *list)
{
    if (!var || !list)
        return;
    lists::forEachBlock(var->address, total, size, size, [var, list](int address, int count) {
        var->address = address;
        var->count = count;
        list->append(*var);
    });
}

// Ascending address; entries with equal addresses keep their order (the
// comparison is strict, as in an exchange sort that swaps only smaller
// neighbours).
void Bubble_Sort(QList<RW_VAR> *list)
{
    if (!list || list->size() < 2)
        return;
    std::stable_sort(list->begin(), list->end(),
                     [](const RW_VAR &a, const RW_VAR &b) { return a.address < b.address; });
}
