// The commands of tarvik-host, run on a started session.
#ifndef TARVIK_HOST_COMMANDS_H
#define TARVIK_HOST_COMMANDS_H

#include "host_session.h"
#include "targets.h"

#include <QtCore/QList>

struct CommandOptions {
    bool json = false;
    bool once = false;    // poll: until every cyclic read has had a good reply
    int durationMs = 0;   // poll: for this long (0: until interrupted)
    int intervalMs = 250; // poll: screen refresh
    int waitMs = 10000;   // poll --once, read, write: how long to wait at most
    QList<Target> targets;
};

// Exit codes: 0 success, 1 the line or a request failed.
int runPoll(HostSession &session, const CommandOptions &options);
int runRead(HostSession &session, const CommandOptions &options);
int runWrite(HostSession &session, const CommandOptions &options);

// SIGINT / SIGTERM end a command early.
void watchInterrupts();
bool interrupted();

#endif
