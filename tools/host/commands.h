// The commands of tarvik-host, run on a started session.
#ifndef TARVIK_HOST_COMMANDS_H
#define TARVIK_HOST_COMMANDS_H

#include "host_session.h"
#include "interrupts.h" // SIGINT, SIGTERM and SIGHUP end a command early
#include "targets.h"
#include "view_options.h"

#include <QtCore/QList>

struct CommandOptions {
    bool json = false;
    bool once = false;    // poll: until every cyclic read has had a good reply
    int durationMs = 0;   // poll, stats, journal: for this long (0: see the command)
    int intervalMs = 250; // poll: screen refresh
    int rateMs = 0;       // poll: period of a turn of the read list (0: as fast as the line allows)
    int waitMs = 10000;   // poll --once, read, write, stats, journal: how long to wait at most
    bool follow = false;  // journal: print entries as they come
    int station = -1;     // stats: only this station (-1: every station that saw traffic)
    QList<Target> targets;
    ViewOptions view; // poll: maximum age, display format, CSV file; all: --quiet
};

// Each returns an exit status of exit_status.h.
int runPoll(HostSession &session, const CommandOptions &options);
// poll of several lines, each on its own session (started): one table, a
// column naming the line; CSV names each value with its line; --json gives
// {"lines": [{"line": PORT, "values", "states", "shown", "stats"}, ...],
// "exitStatus"}. The options are the run's, the first line's session first.
int runPollLines(const QList<HostSession *> &sessions, const CommandOptions &options);
int runRead(HostSession &session, const CommandOptions &options);
int runWrite(HostSession &session, const CommandOptions &options);
// stats and journal poll like poll --once (like poll --duration with a
// duration; journal --follow without one: until interrupted).
int runStats(HostSession &session, const CommandOptions &options);
int runJournal(HostSession &session, const CommandOptions &options);

#endif
