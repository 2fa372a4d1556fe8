// The read list's records kept between rebuilds (ReCreatReadVarList).
#ifndef TARVIK_CORE_READ_LIST_H
#define TARVIK_CORE_READ_LIST_H

namespace read_list
{

// Frees the records the last rebuild kept for the next one to write into.
void releaseSpareRecords();

} // namespace read_list

#endif
