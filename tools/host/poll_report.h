// What the commands that poll report about the line: the host's own line
// statistics with the progress of the read list, and the driver's figures
// per station.
#ifndef TARVIK_HOST_POLL_REPORT_H
#define TARVIK_HOST_POLL_REPORT_H

#include "poll_wait.h"
#include "station_stats.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>
#include <QtCore/QStringList>

// "412 exchanges (205.3/s), ... | read requests answered: 5 of 5"
QString statusLine(const LineStats &stats, const Progress &progress);

// The host's line statistics, what became of its requests and the progress
// of the read list: {"frames": ..., "requests": {...}, "readRequests": n,
// "readRequestsAnswered": n}.
QJsonObject lineReport(ExchangeLoop &loop, const Progress &progress);

// What read and write print at the end: with json one object holding the
// results under key and the line statistics with the host's requests,
// otherwise the line's summary and what became of the requests.
void printRequestReport(ExchangeLoop &loop, const char *key, const QJsonArray &results, bool json);

// One compact line per station that saw traffic.
QStringList stationLines(const QList<StationStats> &stations);

#endif
