#include "poll_report.h"

#include <QtCore/QJsonDocument>
#include <QtCore/QMutexLocker>

#include <cstdio>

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

void printRequestReport(ExchangeLoop &loop, const char *key, const QJsonArray &results, bool json)
{
    if (json) {
        QJsonObject out;
        out.insert(QLatin1String(key), results);
        QJsonObject stats = loop.stats().toJson();
        {
            const QMutexLocker locker(&loop.lock());
            stats.insert("requests", loop.tracker().toJson());
        }
        out.insert("stats", stats);
        std::printf("%s\n", QJsonDocument(out).toJson(QJsonDocument::Compact).constData());
    } else {
        QString requests;
        {
            const QMutexLocker locker(&loop.lock());
            requests = loop.tracker().summary();
        }
        std::printf("line: %s\n%s\n", loop.stats().summary().toLocal8Bit().constData(),
                    requests.toLocal8Bit().constData());
    }
    std::fflush(stdout);
}
