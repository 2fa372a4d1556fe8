// read: one-shot reads through the driver's one-shot queue, each waiting for
// its callback.
#include "commands.h"
#include "exit_status.h"
#include "interrupts.h"
#include "poll_report.h"
#include "result_words.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QMutexLocker>
#include <QtCore/QStringList>

#include <cstdio>

namespace
{

// What the host can tell of a range the driver cannot frame: it fails such
// a read at once (callback status 2).
QString unreachable(const Target &target, bool relay)
{
    QString field;
    QString why;
    // Empty when the range can be carried, so the caller may append the result without a test.
    if (checkReach(target.area, addressValue(target.area, target.address), target.count, relay,
                   &field, &why))
        return QString();
    return QStringLiteral(": the line cannot carry it: ") + why;
}

QString outcomeText(Outcome outcome, int status, double waitSeconds)
{
    switch (outcome) {
    case Outcome::Done:
        return QStringLiteral("done");
    case Outcome::Failed:
        // The tracker's status has two sources: 2 is what the callback reports, other values are
        // the result code of the read's own dropped exchange. Each has its own table of meanings.
        return status == 2
                   ? QStringLiteral("failed: %1 (callback status 2)").arg(callbackMeaning(status))
                   : QStringLiteral("failed: %1 (code %2)").arg(resultMeaning(status)).arg(status);
    case Outcome::Purged:
        return QStringLiteral("purged: another exchange was dropped before it was answered");
    case Outcome::Refused:
        return QStringLiteral("refused by the driver (address text not valid)");
    case Outcome::Pending:
        // A signal ended the wait before the answer came.
        if (interrupted())
            return QStringLiteral("interrupted before an answer came");
        return QStringLiteral("no answer within %1 s").arg(waitSeconds);
    default:
        return QString::fromLatin1(outcomeName(outcome));
    }
}

} // namespace

// Queues every target first, then waits for all of them together, stops the session and only then
// collects outcomes and values. waitMs is therefore one limit for the whole command, not one per
// target.
int runRead(HostSession &session, const CommandOptions &options)
{
    ExchangeLoop &loop = session.loop();
    const DriverApi &api = session.driver();
    QList<int> ids;
    for (const Target &target : options.targets) {
        // Held from newRead() to queueRead(), so that nothing else working under this lock sees
        // the id half registered: onCallback() would count an answer to an unknown id as a
        // mismatch.
        const QMutexLocker locker(&loop.lock());
        const int id = loop.tracker().newRead();
        RW_VAR var;
        // Kind and id are what onCallback() gets back to find this read again.
        var.ownerKind = readOwnerKind;
        var.ownerId = id;
        var.rwFlag = 0;
        var.relayMode = session.comInfo().relayMode;
        var.nodeId = session.comInfo().localNode;
        var.label = target.name;
        var.addrText = target.address;
        var.areaType = target.area;
        var.station = target.station;
        var.count = target.count;
        const int queued = api.addListOnceReadVar(&var, 0);
        // A read the driver did not take is entered as refused, which is already settled, so the
        // wait below does not hang on it. Its id is still appended: ids and options.targets are
        // matched by index later.
        loop.tracker().queueRead(id, var.station, queued > 0);
        ids.append(id);
    }
    // Once, after the last target is queued and with the lock released.
    loop.wake();

    QElapsedTimer clock;
    clock.start();
    {
        QMutexLocker locker(&loop.lock());
        // With --poll-config the configured variables are read once too:
        // the command ends after a whole turn of the read list.
        const RequestTracker &t = loop.tracker();
        // cyclicFinished() also counts dropped exchanges, so a dead line still completes the turn:
        // with 5 entries, 5 finished exchanges are enough, answered or not. Without cyclic entries
        // 0 < 0 is false and only the one-shot reads matter. The wait is cut into 50 ms steps so
        // that an interruption or the time limit is noticed even when the loop signals nothing.
        while ((!t.readsSettled(ids) || t.cyclicFinished() < t.cyclicEntries()) &&
               clock.elapsed() < options.waitMs && !interrupted())
            loop.changed().wait(&loop.lock(), 50);
    }
    // Stopped before the results are gathered, so that the report describes the end of the
    // session. Reads still pending here are reported as interrupted or without an answer.
    session.stop();

    bool allDone = true;
    QStringList notFresh; // done, but their values no longer known to be the controller's
    QJsonArray results;
    for (int i = 0; i < options.targets.size(); ++i) {
        const Target &target = options.targets.at(i);
        int status = 0;
        Outcome outcome;
        {
            const QMutexLocker locker(&loop.lock());
            outcome = loop.tracker().readOutcome(ids.at(i), &status);
        }
        const bool done = outcome == Outcome::Done;
        allDone = allDone && done;
        VariableState state;
        // The image is asked only for a read that is done. For the others it could hold values
        // from an earlier reply, which must not pass for an answer to this read.
        const QList<int> values = done ? session.readImage(target.area, target.address,
                                                           target.station, target.count, &state)
                                       : QList<int>();
        // A read can be done and its values no longer fresh by now. They are still printed, with
        // their state, and lead to an exit status of their own.
        if (done && state.state != ValueState::Fresh)
            notFresh << QStringLiteral("%1 (%2)").arg(target.text, state.text());
        QString text = outcomeText(outcome, status, options.waitMs / 1000.0);
        // The driver's status alone does not say why a range was rejected, so the host's own check
        // adds the reason where it finds one.
        if (outcome == Outcome::Failed)
            text += unreachable(target, session.comInfo().relayMode != 0);
        if (options.json) {
            QJsonObject r;
            r.insert("target", target.text);
            // A pending read goes out under the waiting status name, not under the tracker's
            // "pending"; the other outcomes keep their tracker names.
            r.insert("status", outcome == Outcome::Pending ? QLatin1String(waitingStatusName())
                                                           : QLatin1String(outcomeName(outcome)));
            r.insert("detail", text);
            if (outcome == Outcome::Failed) {
                // status is the callback's status, or the failure code of
                // the read's own dropped exchange.
                const bool callback = status == 2;
                // Status 2 gives "callbackStatus": 2 with "callbackMeaning"; a status of 7 gives
                // "code": 7 with "codeMeaning". A reader finds one pair or the other.
                r.insert(callback ? "callbackStatus" : "code", status);
                r.insert(callback ? "callbackMeaning" : "codeMeaning",
                         callback ? callbackMeaning(status) : resultMeaning(status));
            }
            QJsonArray list;
            for (const int v : values)
                list.append(v);
            r.insert("goodReply", done);
            // Null unless a good reply to this very read brought them.
            r.insert("values", done ? QJsonValue(list) : QJsonValue());
            // What the image holds for it at the end, null unless done.
            r.insert("state", done ? QJsonValue(state.toJson()) : QJsonValue());
            results.append(r);
        } else {
            QStringList parts;
            for (const int v : values)
                parts << QString::number(v);
            // Stays empty unless the read is done, so a failed target's line ends after its
            // outcome text.
            QString shown;
            if (done)
                shown =
                    ": " + parts.join(' ') +
                    (state.state == ValueState::Fresh ? QString()
                                                      : QStringLiteral(" (%1)").arg(state.text()));
            std::printf("%s: %s%s\n", target.text.toLocal8Bit().constData(),
                        text.toLocal8Bit().constData(), shown.toLocal8Bit().constData());
        }
    }
    printRequestReport(loop, "reads", results, options.json);
    // A request that was not done outranks values that are not fresh: with one target failed and
    // another stale, the status is exitRequestFailed and the message below is not printed.
    if (!allDone)
        return exitRequestFailed;
    if (!notFresh.isEmpty()) {
        std::fprintf(stderr,
                     "tarvik-host: values read are no longer known to be the controller's "
                     "at the end: %s\n",
                     notFresh.join(", ").toLocal8Bit().constData());
        return exitValuesNotFresh;
    }
    return exitOk;
}
