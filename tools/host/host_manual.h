// The sections of tarvik-host --help (and so of its manual page) that README
// holds in tables too: addresses, configuration members, value states,
// several lines in one run and the areas' reach, then the exit statuses. A test compares each with
// README.
#ifndef TARVIK_HOST_HOST_MANUAL_H
#define TARVIK_HOST_HOST_MANUAL_H

#include "manual_text.h"

// Every member of the configuration file with its range and default.
QList<tool_options::ManualRow> configurationMembers();

// The states of a polled value.
QList<tool_options::ManualRow> valueStates();

// How a run polls several lines: the parts of its command line and what
// each command does with them.
QList<tool_options::ManualRow> severalLines();

// Everything that follows the options in --help.
const char *hostHelpTail();

#endif
