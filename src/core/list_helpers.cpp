// The exported list helpers: cutting a request into blocks and ordering a
// list by address, the lists layer's work (lists/record_lists.h).
#include "lists/record_lists.h"
#include "tarvik_internal.h"

void WhetherGroup(int total, int size, RW_VAR *var, QList<RW_VAR> *list)
{
    if (var && list)
        lists::appendBlocks(total, size, *var, *list);
}

void Bubble_Sort(QList<RW_VAR> *list)
{
    if (list)
        lists::sortByAddress(*list);
}
