// The wait of the commands that poll (poll, stats, journal): the exchange
// loop works the cyclic read list while the command's thread looks on, until
// a limit is reached or the command is interrupted.
#ifndef TARVIK_HOST_POLL_WAIT_H
#define TARVIK_HOST_POLL_WAIT_H

#include "host_session.h"

#include <functional>

// How far the cyclic read list has come.
struct Progress {
    int entries = 0;
    int answered = 0; // entries with at least one good reply
    bool complete = false;
};
Progress progressOf(ExchangeLoop &loop);

struct PollLimits {
    bool untilAnswered = false; // stop when every cyclic read has had a good reply
    int durationMs = 0;         // stop after this long; 0: no limit
    int waitMs = 10000;         // untilAnswered without a duration: give up after this long
    // untilAnswered: besides, when set, stop only once this holds (called
    // without the loop's lock).
    std::function<bool()> settled;
    // How often look() wants to be called at least: a table's refresh, a
    // CSV period. The wait wakes for nothing else but the loop's news.
    int lookEveryMs = 1000;
    // Wake at the end of every turn of the read list (a CSV line per turn).
    bool everyTurn = false;
};

// Waits until a limit is reached or the command is interrupted, calling
// look(milliseconds since the start, progress) whenever the loop signals
// news (see ExchangeLoop::changed(); every turn of the read list with
// everyTurn), at least every lookEveryMs, and when a limit falls due: not
// after every exchange. True when untilAnswered gave up after waitMs.
bool waitWhilePolling(ExchangeLoop &loop, const PollLimits &limits,
                      const std::function<void(qint64, const Progress &)> &look);

// stats and journal poll the configured variables and take no targets:
// without a configuration there is nothing to poll, and nothing to show.
// Says what the command needs on stderr (and as {"error", "exitStatus"}
// with json) and gives exitUsage; nothing was sent. 0 when there are
// variables to poll.
int nothingToPollStatus(const HostSession &session, const char *command, bool json);

// After the session has stopped: when the limits were reached without every
// read request answered, says so on stderr and gives exitValuesNotFresh; otherwise 0.
int unansweredStatus(const HostSession &session, const PollLimits &limits, bool timedOut,
                     const Progress &progress);

#endif
