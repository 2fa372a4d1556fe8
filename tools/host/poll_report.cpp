/*
 * Puts the condition of the line into text rows and JSON. The functions for the line status and
 * the outage work on the LineHealth and LineStats passed in, so output built from the same copies
 * agrees. lineReport() and printRequestReport() ask the loop themselves and hold its lock just
 * while they read the tracker.
 */
#include "poll_report.h"

#include "counted.h"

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

namespace
{

bool portLost(const LineStats &stats)
{
    // Losses are weighed against reopenings: 2 lost and 1 reopened means the port is gone now, 2
    // and 2 that it is back.
    return stats.lineLost > stats.reopened;
}

QString seconds(qint64 ms)
{
    return QStringLiteral("%1 s").arg(ms / 1000.0, 0, 'f', 1);
}

} // namespace

QString lineStatusLine(const LineHealth &line, const LineStats &stats, qint64 nowMs,
                       const QDateTime &start)
{
    QString text = QStringLiteral("line: ");
    if (portLost(stats))
        text += QStringLiteral("port lost, reopening; ");
    if (!line.failing() && line.lastGoodMs >= 0 && !portLost(stats))
        return text + QStringLiteral("good");
    if (!line.failing() && line.lastGoodMs < 0)
        return text + QStringLiteral("no reply yet (%1)").arg(seconds(nowMs));
    // Reached while exchanges are failing, or when the port is lost after an earlier good reply.
    // lastGoodMs counts from start, so adding it to start gives the wall-clock time.
    const QString since =
        line.lastGoodMs < 0
            ? QStringLiteral("the start")
            : start.addMSecs(line.lastGoodMs).toString(QStringLiteral("HH:mm:ss.zzz"));
    // Before the first good reply lastGoodMs is negative and is raised to 0, so the gap covers the
    // whole run: at nowMs 6300 it reads 6.3 s.
    return text + QStringLiteral("no good reply since %1 (%2 ago), %3 exchange%4 failed")
                      .arg(since, seconds(nowMs - qMax<qint64>(0, line.lastGoodMs)))
                      .arg(line.droppedSinceGood)
                      .arg(line.droppedSinceGood == 1 ? "" : "s");
}

QString outageLine(const LineHealth &line, const LineStats &stats, qint64 nowMs, int maxAgeMs)
{
    return QStringLiteral("outage: %1 dropped (%2), longest without a good reply %3 (max age %4)")
        .arg(counted(line.dropped, "exchange", "exchanges"),
             counted(stats.failedReplies, "failed reply", "failed replies"))
        .arg(seconds(line.longestGapMs(nowMs)), seconds(maxAgeMs));
}

QJsonObject outageJson(const LineHealth &line, const LineStats &stats, qint64 nowMs, int maxAgeMs)
{
    QJsonObject out;
    // The order decides when several conditions hold: a lost port hides failing exchanges, and a
    // line that fails without ever having answered is "failing", not "noReplyYet".
    out.insert("status", portLost(stats)       ? QStringLiteral("portLost")
                         : line.failing()      ? QStringLiteral("failing")
                         : line.lastGoodMs < 0 ? QStringLiteral("noReplyYet")
                                               : QStringLiteral("good"));
    // Null keeps "never answered" apart from 0, which means a good reply just now.
    out.insert("lastGoodReplyAgoMs",
               line.lastGoodMs < 0 ? QJsonValue()
                                   : QJsonValue(static_cast<double>(nowMs - line.lastGoodMs)));
    out.insert("exchangesFailedSinceGood", static_cast<double>(line.droppedSinceGood));
    out.insert("droppedExchanges", static_cast<double>(line.dropped));
    out.insert("failedReplies", static_cast<double>(stats.failedReplies));
    out.insert("longestWithoutGoodReplyMs", static_cast<double>(line.longestGapMs(nowMs)));
    out.insert("maxAgeMs", maxAgeMs);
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
            // The summary is copied under the lock and printed after its release, so slow output
            // does not hold up others who need the tracker.
            const QMutexLocker locker(&loop.lock());
            requests = loop.tracker().summary();
        }
        std::printf("line: %s\n%s\n", loop.stats().summary().toLocal8Bit().constData(),
                    requests.toLocal8Bit().constData());
    }
    // Output to a pipe or file is buffered; the flush hands the report on at once.
    std::fflush(stdout);
}
