/*
 * Watches the exchange loop from the command's thread and turns the way the wait ended into an
 * exit status. waitWhilePolling() alternates between a snapshot from progressOf(), its limits, the
 * look() callback and a sleep on the loop's condition. Its result, with the last progress, is what
 * unansweredStatus() needs; nothingToPollStatus() answers beforehand whether there is anything to
 * poll.
 */
#include "poll_wait.h"

#include "commands.h"
#include "exit_status.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QMutexLocker>

#include <cstdio>

Progress progressOf(ExchangeLoop &loop)
{
    // One lock around all three, so that the counts and the flag belong to the same moment.
    const QMutexLocker locker(&loop.lock());
    const RequestTracker &t = loop.tracker();
    return {t.cyclicEntries(), t.cyclicAnswered(), t.allCyclicAnswered()};
}

bool waitWhilePolling(ExchangeLoop &loop, const PollLimits &limits,
                      const std::function<void(qint64, const Progress &)> &look)
{
    QElapsedTimer clock;
    clock.start();
    {
        const QMutexLocker locker(&loop.lock());
        loop.setCycleWakes(limits.everyTurn);
    }
    for (;;) {
        const Progress progress = progressOf(loop);
        // Tested ahead of the time limits, so that an answer arriving just at the deadline still
        // counts. progressOf() has released the lock by now, as settled() requires.
        if (limits.untilAnswered && progress.complete && (!limits.settled || limits.settled()))
            return false;
        if (limits.durationMs > 0 && clock.elapsed() >= limits.durationMs)
            return false;
        // The one exit that gives true. With a duration set, waitMs plays no part.
        if (limits.untilAnswered && limits.durationMs == 0 && clock.elapsed() >= limits.waitMs)
            return true;
        if (interrupted())
            return false;
        look(clock.elapsed(), progress);
        // Until the next look, or the limit that falls due first.
        qint64 waitMs = qMax(1, limits.lookEveryMs);
        // With a look every 1000 ms and a duration of 2500 ms, the wait begun at 2000 ms is cut to
        // 500 ms.
        if (limits.durationMs > 0)
            waitMs = qMin(waitMs, limits.durationMs - clock.elapsed());
        else if (limits.untilAnswered)
            waitMs = qMin(waitMs, limits.waitMs - clock.elapsed());
        // wait() needs the mutex held and gives it up while sleeping. The floor of 1 ms matters
        // because look() may have run past the limit: a negative rest would turn into a huge
        // unsigned timeout.
        const QMutexLocker locker(&loop.lock());
        loop.changed().wait(&loop.lock(), static_cast<unsigned long>(qMax<qint64>(1, waitMs)));
    }
}

int unansweredStatus(const HostSession &session, const PollLimits &limits, bool timedOut,
                     const Progress &progress)
{
    // Without untilAnswered and without a duration only an interruption ends the wait, so
    // unanswered reads are no failure then.
    if (progress.complete || (!limits.untilAnswered && limits.durationMs == 0))
        return 0;
    const QString when = timedOut ? QStringLiteral("within %1 s").arg(limits.waitMs / 1000.0)
                                  : QStringLiteral("in the time given");
    const QString message =
        QStringLiteral("tarvik-host: no good reply from %1 %2: %3 of %4 read requests answered")
            .arg(session.config().line.port, when)
            .arg(progress.answered)
            .arg(progress.entries);
    std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
    return exitValuesNotFresh;
}

int nothingToPollStatus(const HostSession &session, const char *command, bool json)
{
    if (!session.config().variables.isEmpty())
        return 0;
    const QString what = QLatin1String(command) == QLatin1String("stats")
                             ? QStringLiteral("it polls them, then shows the link statistics")
                             : QStringLiteral("it polls them and shows the exchange journal");
    const QString message =
        QStringLiteral("%1 needs --config with the variables to poll (it takes no targets); %2")
            .arg(QLatin1String(command), what);
    std::fprintf(stderr, "tarvik-host: %s\n", message.toLocal8Bit().constData());
    if (json) {
        const QJsonObject out{{"error", message}, {"exitStatus", exitUsage}};
        std::printf("%s\n", QJsonDocument(out).toJson(QJsonDocument::Compact).constData());
        std::fflush(stdout);
    }
    return exitUsage;
}
