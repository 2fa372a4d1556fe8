// poll: cyclic reading of the configured variables (or of the targets given
// on the command line) with a live view, every value with its state.
#include "commands.h"
#include "exit_status.h"
#include "host_messages.h"
#include "poll_csv.h"
#include "poll_report.h"
#include "poll_wait.h"
#include "settings_header.h"
#include "station_stats.h"
#include "terminal.h"
#include "value_state.h"
#include "value_view.h"

#include <QtCore/QDateTime>
#include <QtCore/QElapsedTimer>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QMutexLocker>

#include <cstdio>
#include <unistd.h>

namespace
{

// What the poll sees at one moment.
struct Snapshot {
    QList<ValueRow> rows;
    LineHealth line;
    LineStats stats;
    qint64 nowMs = 0;
    qint64 cycles = 0; // turns of the read list so far
};

Snapshot takeSnapshot(HostSession &session, const ViewOptions &view)
{
    const int maxAgeMs = view.maxAgeMs;
    ExchangeLoop &loop = session.loop();
    Snapshot s;
    s.stats = loop.stats();
    QList<VariableState> states;
    QList<QList<int>> values;
    {
        // The values and their states from one moment: no reply lands
        // while the host holds its driver lock.
        const QMutexLocker locker(&loop.lock());
        const RequestTracker &t = loop.tracker();
        s.line = t.lineHealth();
        s.nowMs = t.nowMs();
        s.cycles = t.cyclicEntries() > 0 ? t.cyclicFinished() / t.cyclicEntries() : 0;
        const qint64 lossAgo = t.lastPortLossMs() < 0 ? -1 : s.nowMs - t.lastPortLossMs();
        states = session.watch().states(s.nowMs, lossAgo, maxAgeMs, &values);
    }
    const QList<VariableConfig> &variables = session.config().variables;
    for (int i = 0; i < variables.size(); ++i) {
        const VariableConfig &v = variables.at(i);
        ValueRow row;
        row.name = v.name;
        row.where = QStringLiteral("area %1 at %2").arg(v.area).arg(v.address);
        // Several stations on the line: each row says whose value it is.
        if (session.config().comInfo.multiStation != 0)
            row.where = QStringLiteral("station %1 %2").arg(v.station).arg(row.where);
        row.bits = v.isBitArea();
        row.count = v.count;
        row.format =
            shownFormat(view.formatGiven ? &view.format : nullptr, v.format, row.bits, v.count);
        row.state = states.at(i);
        row.values = values.at(i);
        s.rows.append(row);
    }
    return s;
}

// Whether every value is the controller's by the driver's record: read,
// with no dropped exchange of its station since.
bool allGood(const Snapshot &s)
{
    for (const ValueRow &row : s.rows) {
        if (row.state.quality != TARVIK_QUALITY_GOOD)
            return false;
    }
    return true;
}

// The line status row, the line statistics, the outage summary, then one
// line per station.
QStringList statusLines(HostSession &session, const Snapshot &s, const Progress &progress,
                        const QDateTime &start, int maxAgeMs)
{
    return QStringList{lineStatusLine(s.line, s.stats, s.nowMs, start),
                       statusLine(s.stats, progress),
                       outageLine(s.line, s.stats, s.nowMs, maxAgeMs)} +
           stationLines(stationsWithTraffic(session.driver()));
}

QStringList namesOf(const QList<ValueRow> &rows, ValueState state)
{
    QStringList names;
    for (const ValueRow &row : rows) {
        if (row.state.state == state)
            names << row.name;
    }
    return names;
}

// "setpoint (station failed), levels (max age)": stale values with why.
QStringList staleNames(const QList<ValueRow> &rows)
{
    QStringList names;
    for (const ValueRow &row : rows) {
        if (row.state.state == ValueState::Stale)
            names << QStringLiteral("%1 (%2)").arg(row.name, row.state.reason());
    }
    return names;
}

// Through the host's messages: held while the live table holds stderr's
// terminal, and printed after the final table.
void say(const QString &text)
{
    host_messages::notice(text);
}

// How the run ends, said in plain words on stderr: the port first, then
// values that are not true at the end, then an outage on the way.
int endStatus(const HostSession &session, const CommandOptions &options, const Snapshot &s,
              bool timedOut, const Progress &progress)
{
    const QString port = session.config().line.port;
    const int maxAgeMs = options.view.maxAgeMs;
    if (s.stats.lineLost > 0) {
        say(QStringLiteral("the port %1 was lost %2 time(s) during the run%3")
                .arg(port)
                .arg(s.stats.lineLost)
                .arg(s.stats.lineLost > s.stats.reopened ? QStringLiteral(" and is still gone")
                                                         : QString()));
        return exitPort;
    }
    const QStringList unread = namesOf(s.rows, ValueState::Unread);
    const QStringList stale = staleNames(s.rows);
    const QStringList unconfirmed = namesOf(s.rows, ValueState::UnconfirmedWrite);
    const QStringList lost = namesOf(s.rows, ValueState::WriteLost);
    if (options.once && (!progress.complete || !unread.isEmpty())) {
        const QString when = timedOut ? QStringLiteral("within %1 s").arg(options.waitMs / 1000.0)
                                      : QStringLiteral("in the time given");
        say(QStringLiteral("no good reply from %1 %2 for %3 (%4 of %5 read requests answered)")
                .arg(port, when,
                     unread.isEmpty() ? QStringLiteral("some blocks") : unread.join(", "))
                .arg(progress.answered)
                .arg(progress.entries));
        return exitValuesNotFresh;
    }
    if (!unread.isEmpty() || !stale.isEmpty() || !unconfirmed.isEmpty() || !lost.isEmpty()) {
        QStringList parts;
        if (!unread.isEmpty())
            parts << QStringLiteral("never answered: %1").arg(unread.join(", "));
        if (!stale.isEmpty())
            parts << QStringLiteral("stale at the end: %1").arg(stale.join(", "));
        if (!unconfirmed.isEmpty())
            parts << QStringLiteral("unconfirmed write: %1").arg(unconfirmed.join(", "));
        if (!lost.isEmpty())
            parts << QStringLiteral("write lost: %1").arg(lost.join(", "));
        say(QStringLiteral("not every value is fresh (%1)").arg(parts.join("; ")));
        return exitValuesNotFresh;
    }
    if (!options.once) {
        // Stale at some time: too old, or its station failed after it was
        // read.
        QStringList gaps;
        QStringList failed;
        for (const ValueRow &row : s.rows) {
            if (row.state.longestWithoutGoodMs > maxAgeMs)
                gaps << QStringLiteral("%1 (%2)").arg(row.name,
                                                      ageText(row.state.longestWithoutGoodMs));
            if (row.state.stationFailedOnce)
                failed << row.name;
        }
        if (!gaps.isEmpty())
            say(QStringLiteral("values went without a good reply for longer than the max age of "
                               "%1 during the run: %2")
                    .arg(ageText(maxAgeMs), gaps.join(", ")));
        if (!failed.isEmpty())
            say(QStringLiteral("values were stale during the run because their station failed "
                               "(dropped an exchange) after they were read: %1")
                    .arg(failed.join(", ")));
        if (!gaps.isEmpty() || !failed.isEmpty())
            return exitOutage;
    }
    return exitOk;
}

// The end of a poll as JSON: values, states, shown and stats of one line.
QJsonObject pollJson(HostSession &session, const Snapshot &s, const Progress &progress,
                     const ViewOptions &view)
{
    ExchangeLoop &loop = session.loop();
    QJsonObject values;
    QJsonObject states;
    QJsonObject shown;
    for (const ValueRow &row : s.rows) {
        QJsonArray list;
        for (const int v : row.values)
            list.append(v);
        // Null, never numbers, for a value no good reply has brought.
        values.insert(row.name,
                      row.state.state == ValueState::Unread ? QJsonValue() : QJsonValue(list));
        states.insert(row.name, row.state.toJson());
        // The values as the table shows them, in the row's format.
        QJsonObject text{{"format", row.bits ? QLatin1String("bits")
                                             : QLatin1String(wordFormatName(row.format.words))}};
        if (row.format.pairs())
            text.insert("wordOrder", QLatin1String(wordOrderName(row.format.order)));
        text.insert("values", row.state.state == ValueState::Unread
                                  ? QJsonValue()
                                  : QJsonValue(QJsonArray::fromStringList(
                                        formatValues(row.values, row.bits, row.format))));
        shown.insert(row.name, text);
    }
    QJsonObject stats = lineReport(loop, progress);
    stats.insert("stations", stationsJson(stationsWithTraffic(session.driver())));
    stats.insert("outage", outageJson(s.line, s.stats, s.nowMs, view.maxAgeMs));
    QJsonObject out;
    out.insert("values", values);
    out.insert("states", states);
    out.insert("shown", shown);
    out.insert("stats", stats);
    return out;
}

} // namespace

int runPoll(HostSession &session, const CommandOptions &options)
{
    ExchangeLoop &loop = session.loop();
    const ViewOptions &view = options.view;
    const bool terminal = !options.json && ::isatty(STDOUT_FILENO);
    const int variableCount = session.config().variables.size();
    QDateTime start;
    {
        const QMutexLocker locker(&loop.lock());
        start = QDateTime::currentDateTime().addMSecs(-loop.tracker().nowMs());
    }
    // On a terminal the settings line is part of the table drawn from the
    // top; elsewhere it was printed before the session started.
    QStringList header;
    if (terminal && !view.quiet)
        header << settingsHeader(session.config(), session.timing());
    ValueView table(terminal);
    // Lines on stderr would scroll the live table off its terminal: they
    // are held for the table to show (the latest that fit) until it ends.
    const bool live = terminal && !options.once;
    if (live && host_messages::stderrSharesTheTerminal())
        host_messages::hold(terminalRows(STDOUT_FILENO));

    CsvLog csv;
    qint64 csvCycles = 0;
    qint64 csvLastMs = 0;
    const int csvPeriod = csvPeriodMs(options.intervalMs, options.rateMs);
    if (!view.csvPath.isEmpty()) {
        QString error;
        if (!csv.open(view.csvPath, takeSnapshot(session, view).rows, &error)) {
            session.stop();
            say(error);
            return exitFailure;
        }
    }

    qint64 nextRefresh = 0;
    int readShown = 0; // rows that were no longer unread when last shown
    PollLimits limits;
    limits.untilAnswered = options.once;
    limits.durationMs = options.durationMs;
    limits.waitMs = options.waitMs;
    // --once ends on a moment when every value is the controller's, not
    // while a value read before a dropped exchange is still uncertain.
    if (options.once)
        limits.settled = [&] { return allGood(takeSnapshot(session, view)); };
    // The command's thread wakes for a table refresh, a CSV line (every
    // turn, and every period while no turn ends) and --once's end, not
    // after every exchange.
    const bool viewing = !options.json && !options.once;
    limits.everyTurn = csv.isOpen() || options.once;
    if (viewing)
        limits.lookEveryMs = qMin(limits.lookEveryMs, options.intervalMs);
    if (csv.isOpen())
        limits.lookEveryMs = qMin(limits.lookEveryMs, csvPeriod);

    const bool timedOut =
        waitWhilePolling(loop, limits, [&](qint64 elapsed, const Progress &progress) {
            const bool csvDue = csv.isOpen();
            // --once and --json print only the end (see viewing above).
            // Plain lines show a value as soon as its first good reply came,
            // whatever the interval.
            const bool firstReadsDue = viewing && !terminal && readShown < variableCount;
            bool viewDue = viewing && elapsed >= nextRefresh;
            if (!csvDue && !viewDue && !firstReadsDue)
                return;
            const Snapshot s = takeSnapshot(session, view);
            // A line per cycle, and one per period while no cycle ends
            // (a silent line, a port gone): the outage is on the record.
            // poll --once records its one cycle only, however slow it is:
            // the line of the moment it ends, written after the wait (a
            // cycle that ended before the values settled is not that one).
            const bool periodDue = elapsed - csvLastMs >= csvPeriod;
            if (csvDue && !options.once && (s.cycles > csvCycles || periodDue)) {
                csv.writeLine(elapsed / 1000.0, s.rows);
                csvCycles = s.cycles;
                csvLastMs = elapsed;
            }
            const int read = variableCount - namesOf(s.rows, ValueState::Unread).size();
            viewDue = viewDue || (firstReadsDue && read > readShown);
            if (!viewDue)
                return;
            readShown = read;
            table.update(s.rows, header,
                         terminal ? statusLines(session, s, progress, start, view.maxAgeMs)
                                  : QStringList(),
                         elapsed / 1000.0);
            nextRefresh = elapsed + options.intervalMs;
        });

    session.stop();
    const Progress progress = progressOf(loop);
    const Snapshot s = takeSnapshot(session, view);
    // The cycle that ended the poll (with --once the only one) is recorded
    // too: the wait may end before it saw that cycle complete.
    if (csv.isOpen() && (options.once ? s.cycles > 0 || progress.complete : s.cycles > csvCycles))
        csv.writeLine(s.nowMs / 1000.0, s.rows);
    int status = endStatus(session, options, s, timedOut, progress);
    QString csvError;
    if (!csv.close(&csvError)) {
        say(csvError);
        status = status == exitOk ? exitFailure : status;
    }

    if (options.json) {
        QJsonObject out = pollJson(session, s, progress, view);
        out.insert("exitStatus", status);
        std::printf("%s\n", QJsonDocument(out).toJson(QJsonDocument::Compact).constData());
        std::fflush(stdout);
    } else {
        table.finish(s.rows, header, statusLines(session, s, progress, start, view.maxAgeMs));
    }
    // What was held from stderr comes after the final table.
    host_messages::release();
    return status;
}

namespace
{

// Of two exit statuses, the one a run of several lines ends with: the
// port first, then values not true at the end, then an outage on the way,
// then any other failure.
int worseStatus(int a, int b)
{
    const auto rank = [](int status) {
        switch (status) {
        case exitOk:
            return 0;
        case exitOutage:
            return 1;
        case exitValuesNotFresh:
            return 2;
        case exitPort:
            return 4;
        default:
            return 3;
        }
    };
    return rank(b) > rank(a) ? b : a;
}

// One snapshot per line, each row naming its line.
QList<Snapshot> takeSnapshots(const QList<HostSession *> &sessions, const ViewOptions &view)
{
    QList<Snapshot> all;
    for (HostSession *session : sessions) {
        Snapshot s = takeSnapshot(*session, view);
        for (ValueRow &row : s.rows)
            row.line = session->lineName();
        all.append(s);
    }
    return all;
}

QList<ValueRow> rowsOf(const QList<Snapshot> &snapshots)
{
    QList<ValueRow> rows;
    for (const Snapshot &s : snapshots)
        rows += s.rows;
    return rows;
}

// Every line's status lines, each line's own named by its port.
QStringList statusLinesOf(const QList<HostSession *> &sessions, const QList<Snapshot> &snapshots,
                          const QList<Progress> &progress, const QDateTime &start, int maxAgeMs)
{
    QStringList lines;
    for (int i = 0; i < sessions.size(); ++i) {
        for (const QString &line :
             statusLines(*sessions.at(i), snapshots.at(i), progress.at(i), start, maxAgeMs))
            lines << QStringLiteral("%1: %2").arg(sessions.at(i)->lineName(), line);
    }
    return lines;
}

QList<Progress> progressOfAll(const QList<HostSession *> &sessions)
{
    QList<Progress> all;
    for (HostSession *session : sessions)
        all.append(progressOf(session->loop()));
    return all;
}

qint64 cyclesOf(const QList<Snapshot> &snapshots)
{
    qint64 cycles = 0;
    for (const Snapshot &s : snapshots)
        cycles += s.cycles;
    return cycles;
}

} // namespace

int runPollLines(const QList<HostSession *> &sessions, const CommandOptions &options)
{
    const ViewOptions &view = options.view;
    const bool terminal = !options.json && ::isatty(STDOUT_FILENO);
    int variableCount = 0;
    for (HostSession *session : sessions)
        variableCount += session->config().variables.size();
    QDateTime start;
    {
        ExchangeLoop &first = sessions.first()->loop();
        const QMutexLocker locker(&first.lock());
        start = QDateTime::currentDateTime().addMSecs(-first.tracker().nowMs());
    }
    QStringList header;
    if (terminal && !view.quiet) {
        for (HostSession *session : sessions)
            header << QStringLiteral("%1: %2").arg(
                session->lineName(), settingsHeader(session->config(), session->timing()));
    }
    ValueView table(terminal);
    const bool live = terminal && !options.once;
    if (live && host_messages::stderrSharesTheTerminal())
        host_messages::hold(terminalRows(STDOUT_FILENO));
    const auto stopAll = [&] {
        for (HostSession *session : sessions)
            session->stop();
    };

    CsvLog csv;
    qint64 csvCycles = 0;
    qint64 csvLastMs = 0;
    const int csvPeriod = csvPeriodMs(options.intervalMs, options.rateMs);
    if (!view.csvPath.isEmpty()) {
        QString error;
        if (!csv.open(view.csvPath, rowsOf(takeSnapshots(sessions, view)), &error)) {
            stopAll();
            say(error);
            return exitFailure;
        }
    }

    // The lines run on their own threads; this thread looks at them all,
    // woken by the first line's news and at least every few milliseconds
    // for the others'.
    constexpr int lookAtLinesMs = 20;
    int lookEveryMs = options.once ? lookAtLinesMs : qMin(lookAtLinesMs, options.intervalMs);
    const bool viewing = !options.json && !options.once;
    qint64 nextRefresh = 0;
    int readShown = 0;
    bool timedOut = false;
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        const QList<Progress> progress = progressOfAll(sessions);
        const qint64 elapsed = clock.elapsed();
        bool complete = true;
        for (const Progress &p : progress)
            complete = complete && p.complete;
        if (options.once && complete) {
            bool good = true;
            for (const Snapshot &s : takeSnapshots(sessions, view))
                good = good && allGood(s);
            if (good)
                break;
        }
        if (options.durationMs > 0 && elapsed >= options.durationMs)
            break;
        if (options.once && options.durationMs == 0 && elapsed >= options.waitMs) {
            timedOut = true;
            break;
        }
        if (interrupted())
            break;
        const bool firstReadsDue = viewing && !terminal && readShown < variableCount;
        bool viewDue = viewing && elapsed >= nextRefresh;
        if (csv.isOpen() || viewDue || firstReadsDue) {
            const QList<Snapshot> snapshots = takeSnapshots(sessions, view);
            const QList<ValueRow> rows = rowsOf(snapshots);
            const qint64 cycles = cyclesOf(snapshots);
            const bool periodDue = !options.once && elapsed - csvLastMs >= csvPeriod;
            if (csv.isOpen() && (cycles > csvCycles || periodDue)) {
                csv.writeLine(elapsed / 1000.0, rows);
                csvCycles = cycles;
                csvLastMs = elapsed;
            }
            const int read = variableCount - namesOf(rows, ValueState::Unread).size();
            viewDue = viewDue || (firstReadsDue && read > readShown);
            if (viewDue) {
                readShown = read;
                table.update(
                    rows, header,
                    terminal ? statusLinesOf(sessions, snapshots, progress, start, view.maxAgeMs)
                             : QStringList(),
                    elapsed / 1000.0);
                nextRefresh = elapsed + options.intervalMs;
            }
        }
        ExchangeLoop &first = sessions.first()->loop();
        const QMutexLocker locker(&first.lock());
        first.changed().wait(&first.lock(), static_cast<unsigned long>(lookEveryMs));
    }

    stopAll();
    const QList<Progress> progress = progressOfAll(sessions);
    const QList<Snapshot> snapshots = takeSnapshots(sessions, view);
    const QList<ValueRow> rows = rowsOf(snapshots);
    if (csv.isOpen() && (cyclesOf(snapshots) > csvCycles || (options.once && csvCycles == 0)))
        csv.writeLine(clock.elapsed() / 1000.0, rows);
    // Each line's end in its own words; a value is named with its line.
    int status = exitOk;
    for (int i = 0; i < sessions.size(); ++i) {
        Snapshot named = snapshots.at(i);
        for (ValueRow &row : named.rows)
            row.name = lineAndName(row);
        status = worseStatus(status,
                             endStatus(*sessions.at(i), options, named, timedOut, progress.at(i)));
    }
    QString csvError;
    if (!csv.close(&csvError)) {
        say(csvError);
        status = worseStatus(status, exitFailure);
    }

    if (options.json) {
        QJsonArray lines;
        for (int i = 0; i < sessions.size(); ++i) {
            QJsonObject line = pollJson(*sessions.at(i), snapshots.at(i), progress.at(i), view);
            line.insert("line", sessions.at(i)->lineName());
            lines.append(line);
        }
        const QJsonObject out{{"lines", lines}, {"exitStatus", status}};
        std::printf("%s\n", QJsonDocument(out).toJson(QJsonDocument::Compact).constData());
        std::fflush(stdout);
    } else {
        table.finish(rows, header,
                     statusLinesOf(sessions, snapshots, progress, start, view.maxAgeMs));
    }
    host_messages::release();
    return status;
}
