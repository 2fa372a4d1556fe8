// The settings a run works with, in one line at its start: what a
// commissioning engineer checks first when nothing answers; and the
// settings that put the values shown at risk, in words.
#ifndef TARVIK_HOST_SETTINGS_HEADER_H
#define TARVIK_HOST_SETTINGS_HEADER_H

#include "host_config.h"
#include "serial_line.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

// "port /dev/ttyUSB0, 9600 baud 8N1, station 1, block size 32, link mode,
// single station, retry limit 2, reply timeout 300 ms"; a settle time
// given explicitly follows ("settle time 50 ms"), with "(unsafe: below the
// reply timeout)" when settingsWarnings() warns of it.
QString settingsHeader(const HostConfig &config, const LineTiming &timing = LineTiming());

// One sentence per risk, empty when there is none: a settle time below the
// reply timeout lets a reply that came after its timeout pass for the next
// frame's reply (0 is still allowed, for a line known to be clean).
QStringList settingsWarnings(const LineConfig &line, const LineTiming &timing);

#endif
