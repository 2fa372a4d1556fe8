// The sections of tarvik-host --help (and so of its manual page) that README
// holds in tables too: addresses, configuration members, value states and
// the areas' reach, then the exit statuses. A test compares each with README.
#ifndef TARVIK_HOST_HOST_MANUAL_H
#define TARVIK_HOST_HOST_MANUAL_H

#include "manual_text.h"

// Every member of the configuration file with its range and default.
QList<tool_options::ManualRow> configurationMembers();

// The states of a polled value.
QList<tool_options::ManualRow> valueStates();

// Everything that follows the options in --help.
const char *hostHelpTail();

#endif
