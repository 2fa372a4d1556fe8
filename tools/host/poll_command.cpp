// poll: cyclic reading of the configured variables with a live view.
#include "commands.h"
#include "poll_report.h"
#include "poll_wait.h"
#include "station_stats.h"
#include "value_view.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>

#include <cstdio>
#include <unistd.h>

namespace
{

QList<ValueRow> readRows(const HostSession &session)
{
    QList<ValueRow> rows;
    for (const VariableConfig &v : session.config().variables) {
        ValueRow row;
        row.name = v.name;
        row.where = QStringLiteral("area %1 at %2").arg(v.area).arg(v.address);
        row.bits = v.isBitArea();
        row.values = session.readImage(v.area, v.address, v.station, v.count);
        rows.append(row);
    }
    return rows;
}

// The line statistics, then one line per station.
QStringList statusLines(HostSession &session, const Progress &progress)
{
    return QStringList{statusLine(session.loop().stats(), progress)} +
           stationLines(stationsWithTraffic(session.driver()));
}

} // namespace

int runPoll(HostSession &session, const CommandOptions &options)
{
    ExchangeLoop &loop = session.loop();
    const bool terminal = !options.json && ::isatty(STDOUT_FILENO);
    ValueView view(terminal);
    qint64 nextRefresh = 0;
    PollLimits limits;
    limits.untilAnswered = options.once;
    limits.durationMs = options.durationMs;
    limits.waitMs = options.waitMs;

    const bool timedOut =
        waitWhilePolling(loop, limits, [&](qint64 elapsed, const Progress &progress) {
            // Plain lines start once every value has been read, so none of
            // them shows the image before the first reply; --once prints only
            // the end.
            const bool live = terminal || (!options.once && progress.complete);
            if (options.json || !live || elapsed < nextRefresh)
                return;
            view.update(readRows(session),
                        terminal ? statusLines(session, progress) : QStringList(),
                        elapsed / 1000.0);
            nextRefresh = elapsed + options.intervalMs;
        });

    session.stop();
    const Progress progress = progressOf(loop);
    const QList<ValueRow> rows = readRows(session);

    if (options.json) {
        QJsonObject values;
        for (const ValueRow &row : rows) {
            QJsonArray list;
            for (const int v : row.values)
                list.append(v);
            values.insert(row.name, list);
        }
        QJsonObject stats = lineReport(loop, progress);
        stats.insert("stations", stationsJson(stationsWithTraffic(session.driver())));
        QJsonObject out;
        out.insert("values", values);
        out.insert("stats", stats);
        std::printf("%s\n", QJsonDocument(out).toJson(QJsonDocument::Compact).constData());
        std::fflush(stdout);
    } else {
        view.finish(rows, statusLines(session, progress));
    }
    return unansweredStatus(session, limits, timedOut, progress);
}
