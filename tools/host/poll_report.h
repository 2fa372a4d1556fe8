// What the commands that poll report about the line: the host's own line
// statistics with the progress of the read list, and the driver's figures
// per station.
#ifndef TARVIK_HOST_POLL_REPORT_H
#define TARVIK_HOST_POLL_REPORT_H

#include "poll_wait.h"
#include "station_stats.h"

#include <QtCore/QDateTime>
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

// The line status row of the live view: "line: good", or "line: no good
// reply since 04:31:07.120 (6.3 s ago), 4 exchanges failed", with "port
// lost, reopening" while the port is gone. since is the wall-clock time of
// the tracker's start.
QString lineStatusLine(const LineHealth &line, const LineStats &stats, qint64 nowMs,
                       const QDateTime &start);

// The outage summary: "outage: 4 exchanges dropped (12 failed replies),
// longest without a good reply 6.3 s (max age 5 s)".
QString outageLine(const LineHealth &line, const LineStats &stats, qint64 nowMs, int maxAgeMs);

// {"status": "good" | "failing" | "portLost", "lastGoodReplyAgoMs": n | null,
//  "exchangesFailedSinceGood": n, "droppedExchanges": n, "failedReplies": n,
//  "longestWithoutGoodReplyMs": n, "maxAgeMs": n}
QJsonObject outageJson(const LineHealth &line, const LineStats &stats, qint64 nowMs, int maxAgeMs);

// One compact line per station that saw traffic.
QStringList stationLines(const QList<StationStats> &stations);

#endif
