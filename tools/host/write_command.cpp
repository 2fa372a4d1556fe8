// write: writes through SetRegisterData (write mode 2), each followed until
// the host knows what became of it.
#include "commands.h"
#include "poll_report.h"
#include "result_words.h"

#include "lists/queue_limits.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QMutexLocker>
#include <QtCore/QStringList>

#include <cstdio>

namespace
{

// The pieces SetRegisterData cuts a write into: one per bit, or blocks of
// blockSize words.
QList<RangeKey> piecesOf(const Target &target, int address, int station, int blockSize)
{
    QList<RangeKey> pieces;
    const int count = target.values.size();
    if (target.isBitArea()) {
        for (int i = 0; i < count; ++i)
            pieces.append({station, target.area, address + i, 1});
        return pieces;
    }
    const int block = qMax(1, blockSize);
    for (int start = 0; start < count; start += block)
        pieces.append({station, target.area, address + start, qMin(block, count - start)});
    return pieces;
}

QByteArray valueBytes(const Target &target)
{
    QByteArray bytes;
    for (const int v : target.values) {
        if (target.isBitArea()) {
            bytes.append(static_cast<char>(v));
        } else {
            bytes.append(static_cast<char>(v & 0xFF));
            bytes.append(static_cast<char>((v >> 8) & 0xFF));
        }
    }
    return bytes;
}

// Why SetRegisterData refused a write whole, as far as the host can tell:
// the driver refuses a write the line cannot carry and, so that no write is
// ever cut, one that does not fit whole in its write queue.
QString refusalReason(const Target &target, int address, int pieces, int queued, bool relay)
{
    if (address < 0)
        return QStringLiteral("the driver does not take the address \"%1\"").arg(target.address);
    QString field;
    QString why;
    if (!checkReach(target.area, address, target.values.size(), relay, &field, &why))
        return QStringLiteral("the line cannot carry it: ") + why;
    if (queued + pieces > lists::kQueueLimit)
        return QStringLiteral("it does not fit whole in the write queue (%1 piece%2; %3 of %4 "
                              "entries are taken)")
            .arg(pieces)
            .arg(pieces == 1 ? "" : "s")
            .arg(queued)
            .arg(lists::kQueueLimit);
    return QStringLiteral("the driver gave no reason");
}

QString outcomeText(Outcome outcome, int code, double waitSeconds, const QString &refusal)
{
    switch (outcome) {
    case Outcome::Done:
        return QStringLiteral("done");
    case Outcome::Failed:
        return QStringLiteral("failed: %1 (code %2)").arg(resultMeaning(code)).arg(code);
    case Outcome::Purged:
        return QStringLiteral("purged: another exchange was dropped before it was sent");
    case Outcome::Superseded:
        return QStringLiteral("superseded by a later write to the same range (never sent)");
    case Outcome::Refused:
        return refusal.isEmpty()
                   ? QStringLiteral("refused by the driver")
                   : QStringLiteral("refused by the driver, nothing written: ") + refusal;
    case Outcome::QueueFull:
        return QStringLiteral("not queued: the write queue is full");
    case Outcome::Pending:
        return QStringLiteral("no answer within %1 s").arg(waitSeconds);
    }
    return QString();
}

} // namespace

int runWrite(HostSession &session, const CommandOptions &options)
{
    ExchangeLoop &loop = session.loop();
    const DriverApi &api = session.driver();
    // All writes are queued under one hold of the lock, so no exchange ends
    // between them and the queue they meet is the one they were given.
    QList<int> ids;
    QStringList refusals; // per target: why the driver refused it, or empty
    {
        const QMutexLocker locker(&loop.lock());
        for (const Target &target : options.targets) {
            QString label = target.name;
            QString address = target.address;
            QByteArray bytes = valueBytes(target);
            const int station = session.stationFor(target.station);
            const int start = api.PLCAddressChangeIntef(target.area, &address);
            const int id = loop.tracker().newWrite();
            const int waiting = loop.tracker().mirroredQueueLength();
            const int queued =
                api.SetRegisterData(label, target.area, address, target.station, &bytes,
                                    target.values.size(), writeOwnerKind, id);
            const QList<RangeKey> pieces =
                piecesOf(target, start, station, session.comInfo().blockSize);
            refusals.append(queued > 0 ? QString()
                                       : refusalReason(target, start, pieces.size(), waiting,
                                                       session.comInfo().relayMode != 0));
            loop.tracker().queueWrite(id, pieces, queued > 0);
            if (queued > 0)
                loop.tracker().checkQueueLength(queued);
            ids.append(id);
        }
    }
    loop.wake();

    QElapsedTimer clock;
    clock.start();
    {
        QMutexLocker locker(&loop.lock());
        while (!loop.tracker().writesSettled(ids) && clock.elapsed() < options.waitMs &&
               !interrupted())
            loop.changed().wait(&loop.lock(), 50);
    }
    session.stop();

    bool allKnownGood = true;
    QJsonArray results;
    for (int i = 0; i < options.targets.size(); ++i) {
        const Target &target = options.targets.at(i);
        int code = 0;
        Outcome outcome;
        QList<PieceState> pieces;
        {
            const QMutexLocker locker(&loop.lock());
            outcome = loop.tracker().writeOutcome(ids.at(i), &code);
            pieces = loop.tracker().writePieces(ids.at(i));
        }
        allKnownGood = allKnownGood && (outcome == Outcome::Done || outcome == Outcome::Superseded);
        const QString text = outcomeText(outcome, code, options.waitMs / 1000.0, refusals.at(i));
        if (!options.json) {
            std::printf("%s: %s\n", target.text.toLocal8Bit().constData(),
                        text.toLocal8Bit().constData());
            continue;
        }
        QJsonObject w;
        w.insert("target", target.text);
        w.insert("status", outcome == Outcome::Pending ? QStringLiteral("no_answer")
                                                       : QLatin1String(outcomeName(outcome)));
        w.insert("code", code);
        if (code != 0)
            w.insert("codeMeaning", resultMeaning(code));
        w.insert("detail", text);
        if (!refusals.at(i).isEmpty())
            w.insert("refusal", refusals.at(i));
        QJsonArray values;
        for (const int v : target.values)
            values.append(v);
        w.insert("values", values);
        QJsonArray pieceList;
        for (const PieceState &piece : pieces) {
            QJsonObject p;
            p.insert("area", piece.range.area);
            p.insert("address", piece.range.address);
            p.insert("count", piece.range.count);
            p.insert("station", piece.range.station);
            p.insert("status", piece.outcome == Outcome::Pending
                                   ? QStringLiteral("no_answer")
                                   : QLatin1String(outcomeName(piece.outcome)));
            p.insert("code", piece.code);
            if (piece.code != 0)
                p.insert("codeMeaning", resultMeaning(piece.code));
            pieceList.append(p);
        }
        w.insert("pieces", pieceList);
        results.append(w);
    }
    printRequestReport(loop, "writes", results, options.json);
    return allKnownGood ? 0 : 1;
}
