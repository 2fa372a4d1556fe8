// Command line of tarvik-host.
#ifndef TARVIK_HOST_HOST_OPTIONS_H
#define TARVIK_HOST_HOST_OPTIONS_H

#include "commands.h"
#include "host_session.h"

#include <QtCore/QStringList>

enum class Command { Poll, Read, Write, Stats, Journal };

struct HostOptions {
    Command command = Command::Poll;
    HostSettings settings;
    CommandOptions commandOptions;
};

// Returns 0 to go on, -1 after --help or --version (exit 0), or 2 after a
// usage or configuration error whose message has been printed.
int parseHostOptions(const QStringList &arguments, HostOptions *options);

#endif
