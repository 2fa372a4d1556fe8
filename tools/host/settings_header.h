// The settings a run works with, in one line at its start: what a
// commissioning engineer checks first when nothing answers.
#ifndef TARVIK_HOST_SETTINGS_HEADER_H
#define TARVIK_HOST_SETTINGS_HEADER_H

#include "host_config.h"

#include <QtCore/QString>

// "port /dev/ttyUSB0, 9600 baud 8N1, station 1, block size 32, link mode,
// single station, retry limit 2, reply timeout 300 ms"
QString settingsHeader(const HostConfig &config);

#endif
