#include "poll_report.h"

#include <QtCore/QMutexLocker>

QString statusLine(const LineStats &stats, const Progress &progress)
{
    return QStringLiteral("%1 | read requests answered: %2 of %3")
        .arg(stats.summary())
        .arg(progress.answered)
        .arg(progress.entries);
}

QJsonObject lineReport(ExchangeLoop &loop, const Progress &progress)
{
    QJsonObject out = loop.stats().toJson();
    {
        const QMutexLocker locker(&loop.lock());
        out.insert("requests", loop.tracker().toJson());
    }
    out.insert("readRequests", progress.entries);
    out.insert("readRequestsAnswered", progress.answered);
    return out;
}

QStringList stationLines(const QList<StationStats> &stations)
{
    QStringList lines;
    for (const StationStats &s : stations)
        lines << s.compactLine();
    return lines;
}
