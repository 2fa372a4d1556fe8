// The read list's set-aside store on the instance (Tarvik::readAside): the
// store's changes of lists/set_aside.h on the instance's readList, with the
// entries passed over counted in the link statistics and the request of the
// last choice copied for the exchange. The caller holds listMutex.
#ifndef TARVIK_CORE_LISTS_SET_ASIDE_H
#define TARVIK_CORE_LISTS_SET_ASIDE_H

#include "lists/set_aside.h"

class Tarvik;

namespace set_aside
{

// Before a choice, while entries are set aside.
void follow(Tarvik &d, bool relay, int blockSize);

// The read list's turn, while entries are set aside: passes at most `most`
// of them and returns how many, each counted as unbuildable by its station;
// the entry passed by the call's last choice becomes exchangeRequest.
int passOver(Tarvik &d, int most);

// The head of readList yielded no frame under relay and blockSize.
void setAsideHead(Tarvik &d, bool relay, int blockSize);

// Before DataCom turns the head of readList to the end, while entries are
// set aside.
void readListTurned(Tarvik &d);

} // namespace set_aside

#endif
