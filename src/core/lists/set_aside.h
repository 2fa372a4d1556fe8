// The read list's set-aside store on the instance (Tarvik::readAside): the
// store's changes of lists/set_aside.h on the instance's readList, with the
// entries passed over counted in the link statistics and the request of the
// last choice copied for the exchange. The caller holds listMutex.
#ifndef TARVIK_CORE_LISTS_SET_ASIDE_H
#define TARVIK_CORE_LISTS_SET_ASIDE_H

#include "core/instance/tarvik.h"
#include "lists/set_aside.h"

namespace set_aside
{

// Before a choice, while entries are set aside. Inline, as are the other
// plain calls below: the scheduler makes this one on every choice.
inline void follow(Tarvik &d, bool relay, int blockSize)
{
    follow(d.readAside, d.readList, relay, blockSize);
}

// The read list's turn, while entries are set aside: passes at most `most`
// of them and returns how many, each counted as unbuildable by its station;
// the entry passed by the call's last choice becomes exchangeRequest.
int passOver(Tarvik &d, int most);

// The head of readList yielded no frame under relay and blockSize.
inline void setAsideHead(Tarvik &d, bool relay, int blockSize)
{
    setAsideHead(d.readAside, d.readList, relay, blockSize);
}

// Before DataCom turns the head of readList to the end, while entries are
// set aside.
inline void readListTurned(Tarvik &d)
{
    readListTurned(d.readAside, d.readList);
}

} // namespace set_aside

#endif
