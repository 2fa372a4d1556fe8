// The merged multi-station read list on the instance: the host's switch
// (MergeStationReads, tarvik_merge.h), the coverage put in place with the
// list, and the store of its replies into the per-station cells. The build
// and the coverage are the lists layer's (lists/merged_list.h).
#ifndef TARVIK_CORE_LISTS_MERGED_READS_H
#define TARVIK_CORE_LISTS_MERGED_READS_H

#include "lists/merged_list.h"
#include "tarvik_records.h"

class Tarvik;

namespace merged_list
{

// Whether the next multi-station rebuild merges.
bool wanted(const Tarvik &d);

// Puts coverage in place of the instance's as readList gets the list it
// belongs to, whose generation readListGeneration now is, and leaves the old
// one in coverage for the caller to free after the locks. The caller holds
// listMutex; imageMutex is taken here, and not at all when both are empty.
void install(Tarvik &d, Coverage &coverage);

// Stores the reply to head, a request of the merged list readList holds,
// into the cells its blocks cover, with their quality records; true when it
// did. False, having stored nothing, for a reply to anything else: a write,
// a one-shot read, a request the host appended, or one of a list that a
// rebuild has replaced since the exchange began (its whole range is then
// stored as any reply's). The caller holds imageMutex.
bool storeCovered(Tarvik &d, const QByteArray &reply, const Protocol &head, quint64 stamp);

} // namespace merged_list

#endif
