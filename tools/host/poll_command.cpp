// poll: cyclic reading of the configured variables with a live view.
#include "commands.h"
#include "value_view.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QMutexLocker>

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

struct Progress {
    int entries = 0;
    int answered = 0;
    bool complete = false;
};

Progress progressOf(ExchangeLoop &loop)
{
    const QMutexLocker locker(&loop.lock());
    const RequestTracker &t = loop.tracker();
    return {t.cyclicEntries(), t.cyclicAnswered(), t.allCyclicAnswered()};
}

QString statusLine(const LineStats &stats, const Progress &progress)
{
    return QStringLiteral("%1 | read requests answered: %2 of %3")
        .arg(stats.summary())
        .arg(progress.answered)
        .arg(progress.entries);
}

} // namespace

int runPoll(HostSession &session, const CommandOptions &options)
{
    ExchangeLoop &loop = session.loop();
    const bool terminal = !options.json && ::isatty(STDOUT_FILENO);
    ValueView view(terminal);
    QElapsedTimer clock;
    clock.start();
    qint64 nextRefresh = 0;
    bool timedOut = false;

    for (;;) {
        const Progress progress = progressOf(loop);
        if (options.once && progress.complete)
            break;
        if (options.durationMs > 0 && clock.elapsed() >= options.durationMs)
            break;
        if (options.once && options.durationMs == 0 && clock.elapsed() >= options.waitMs) {
            timedOut = true;
            break;
        }
        if (interrupted())
            break;
        // Plain lines start once every value has been read, so none of them
        // shows the image before the first reply; --once prints only the end.
        const bool live = terminal || (!options.once && progress.complete);
        if (!options.json && live && clock.elapsed() >= nextRefresh) {
            view.update(readRows(session), statusLine(loop.stats(), progress),
                        clock.elapsed() / 1000.0);
            nextRefresh = clock.elapsed() + options.intervalMs;
        }
        const QMutexLocker locker(&loop.lock());
        loop.changed().wait(&loop.lock(), 50);
    }

    session.stop();
    const Progress progress = progressOf(loop);
    const LineStats stats = loop.stats();
    const QList<ValueRow> rows = readRows(session);

    if (options.json) {
        QJsonObject values;
        for (const ValueRow &row : rows) {
            QJsonArray list;
            for (const int v : row.values)
                list.append(v);
            values.insert(row.name, list);
        }
        QJsonObject statsJson = stats.toJson();
        {
            const QMutexLocker locker(&loop.lock());
            statsJson.insert("requests", loop.tracker().toJson());
        }
        statsJson.insert("readRequests", progress.entries);
        statsJson.insert("readRequestsAnswered", progress.answered);
        QJsonObject out;
        out.insert("values", values);
        out.insert("stats", statsJson);
        std::printf("%s\n", QJsonDocument(out).toJson(QJsonDocument::Compact).constData());
        std::fflush(stdout);
    } else {
        view.finish(rows, statusLine(stats, progress));
    }

    if (!progress.complete && (options.once || options.durationMs > 0)) {
        const QString when = timedOut ? QStringLiteral("within %1 s").arg(options.waitMs / 1000.0)
                                      : QStringLiteral("in the time given");
        const QString message =
            QStringLiteral("tarvik-host: no good reply from %1 %2: %3 of %4 read requests answered")
                .arg(session.config().line.port, when)
                .arg(progress.answered)
                .arg(progress.entries);
        std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
        return 1;
    }
    return 0;
}
