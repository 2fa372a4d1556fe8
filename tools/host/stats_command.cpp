// stats: polls like poll, then shows the driver's link statistics per
// station beside the host's own line statistics.
#include "commands.h"
#include "poll_report.h"
#include "poll_wait.h"
#include "station_stats.h"

#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>

#include <cstdio>

namespace
{

void printLine(const QString &line)
{
    std::printf("%s\n", line.toLocal8Bit().constData());
}

} // namespace

int runStats(HostSession &session, const CommandOptions &options)
{
    ExchangeLoop &loop = session.loop();
    // A status other than 0 ends the command here, before any polling.
    if (const int status = nothingToPollStatus(session, "stats", options.json))
        return status;
    PollLimits limits;
    limits.untilAnswered = options.durationMs == 0;
    limits.durationMs = options.durationMs;
    limits.waitMs = options.waitMs;
    const bool timedOut = waitWhilePolling(loop, limits, [](qint64, const Progress &) {});

    // The session is stopped before the progress and the driver's statistics are read, so that
    // both describe the run at its end.
    session.stop();
    const Progress progress = progressOf(loop);
    const DriverApi &api = session.driver();
    // A station asked for by number is shown even when it saw no traffic, and a number above 255
    // shows the shared slot. Without a number only stations with traffic are listed.
    const QList<StationStats> stations =
        options.station >= 0 ? QList<StationStats>{readStationStats(api, options.station)}
                             : stationsWithTraffic(api);

    if (options.json) {
        QJsonObject out;
        out.insert("stations", stationsJson(stations));
        out.insert("line", lineReport(loop, progress));
        std::printf("%s\n", QJsonDocument(out).toJson(QJsonDocument::Compact).constData());
    } else {
        // This happens only when no station was asked for, since a station given by number always
        // yields one entry. The JSON form has an empty "stations" object in this case.
        if (stations.isEmpty())
            printLine(QStringLiteral("no station saw traffic"));
        for (const StationStats &s : stations) {
            for (const QString &line : s.block())
                printLine(line);
        }
        printLine(QStringLiteral("line: ") + statusLine(loop.stats(), progress));
    }
    std::fflush(stdout);
    return unansweredStatus(session, limits, timedOut, progress);
}
