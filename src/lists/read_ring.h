// The whole read list as the host's calls left it: readList with the entries
// set aside because no frame could carry them (lists/set_aside.h) back in
// their places, from the head. Copies every entry: for the tests' and the
// fuzzers' checks, never for the exchange path.
#ifndef TARVIK_LISTS_READ_RING_H
#define TARVIK_LISTS_READ_RING_H

#include "lists/set_aside.h"

inline QList<RW_VAR> readListInRingOrder(const set_aside::Store &a, const QList<RW_VAR> &readList)
{
    if (a.count == 0)
        return readList;
    // Entries appended since the store was last in step with readList
    // (from a.listed on) follow every entry already passed in this turn.
    QList<RW_VAR> whole;
    if (a.listed == 0) {
        const QList<RW_VAR> &ring = a.ring.entries;
        whole = ring.mid(a.passed) + ring.mid(0, a.passed);
    } else {
        const QList<RW_VAR> &head = a.runs.front().entries;
        whole = head.mid(a.passed);
        for (int i = 0; i < a.listed; ++i) {
            if (i > 0)
                whole += a.runs[size_t(i)].entries;
            whole.append(readList.at(i));
        }
        whole += head.mid(0, a.passed);
    }
    return whole + readList.mid(a.listed);
}

#endif
