// What the checks saw of the exchanges, kept by the checks themselves and
// never taken from the driver's records afterwards: the request an exchange
// was built for (copied when ComCommunication chose it, and compared with
// the head of the queue it came from), the writes whose exchange ended with
// a good reply, and the drops.
#ifndef TARVIK_FUZZ_EXCHANGE_LOG_H
#define TARVIK_FUZZ_EXCHANGE_LOG_H

#include "queue_snapshot.h"

namespace fuzz
{

// Where the request of an exchange came from.
enum class From { Nothing, ReadList, WriteQueue, OnceQueue };

struct ExchangeSeen {
    From source = From::Nothing; // Nothing: no exchange in progress
    Entry request;
};

const ExchangeSeen &exchangeInProgress();
// The writes whose exchange ended with a good reply since the last call,
// oldest first.
QVector<Entry> takeWritesDone();
// Exchanges dropped since the input began.
int exchangesDropped();
// The input ends.
void forgetExchanges();

} // namespace fuzz

#endif
