// Command line of tarvik-host.
#ifndef TARVIK_HOST_HOST_OPTIONS_H
#define TARVIK_HOST_HOST_OPTIONS_H

#include "commands.h"
#include "host_session.h"

#include <QtCore/QStringList>

enum class Command { Poll, Read, Write, Stats, Journal };

// A line after the first: its settings and the targets of its group.
struct HostLine {
    HostSettings settings;
    QList<Target> targets;
};

struct HostOptions {
    Command command = Command::Poll;
    // The first line, and the options of the whole run.
    HostSettings settings;
    CommandOptions commandOptions;
    // The lines of the second and later --port groups, in order.
    QList<HostLine> moreLines;
};

// Several lines: every --port after the first starts a line of its own,
// whose settings are the options after it up to the next --port (port,
// configuration, line settings, --station and targets); everything before
// the second --port is the first line's and the whole run's.
//
// Returns 0 to go on, -1 after --help or --version (exit 0), or 2 after a
// usage or configuration error whose message has been printed.
int parseHostOptions(const QStringList &arguments, HostOptions *options);

#endif
