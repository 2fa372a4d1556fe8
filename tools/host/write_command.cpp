// write: writes through SetRegisterData (write mode 2), each followed until
// the host knows what became of it.
#include "commands.h"
#include "exit_status.h"
#include "interrupts.h"
#include "poll_report.h"
#include "result_words.h"
#include "write_pieces.h"

#include "area_reach.h"
#include "areas/area_table.h"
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

// "area 7 words 40..41" or "area 0 bit 3 (\"3\")": the range of a piece.
QString spanText(const RangeKey &piece, bool bits)
{
    const int last = piece.address + piece.count - 1;
    QString span =
        piece.count == 1
            ? QStringLiteral("%1 %2").arg(bits ? "bit" : "word").arg(piece.address)
            : QStringLiteral("%1 %2..%3").arg(bits ? "bits" : "words").arg(piece.address).arg(last);
    if (piece.area >= 0 && piece.area <= 4)
        span += piece.count == 1 ? QStringLiteral(" (\"%1\")")
                                       .arg(tool_options::addressText(piece.area, piece.address))
                                 : QStringLiteral(" (\"%1\"..\"%2\")")
                                       .arg(tool_options::addressText(piece.area, piece.address),
                                            tool_options::addressText(piece.area, last));
    return QStringLiteral("area %1 %2").arg(piece.area).arg(span);
}

// Why a link frame cannot carry the piece (its first controller byte, and a
// word piece's byte count, must each fit the frame's one byte), or empty.
QString linkCannotCarry(const RangeKey &piece, bool bits)
{
    const qint64 byte = bits ? areas::bitByteAddress(piece.area, piece.address)
                             : areas::wordByteAddress(piece.area, piece.address);
    if (byte > areas::kMaxByteField)
        return QStringLiteral("its first byte, 0x%1, is beyond the link frame's one address byte "
                              "(0x00..0xFF); relay mode (comInfo.relayMode 1) carries it")
            .arg(byte, 0, 16);
    // 127 words make 254 bytes and pass, 128 make 256 and do not. Bit pieces skip this test, as
    // writePieces cuts them to one bit each.
    if (!bits && 2 * qint64(piece.count) > areas::kMaxByteField)
        return QStringLiteral("its %1 bytes are more than the link frame's one count byte states "
                              "(255)")
            .arg(2 * piece.count);
    return QString();
}

// Lays the values out as SetRegisterData is given them: a byte for each bit, two bytes for each
// word with the low one first. 1500 (0x05DC) becomes DC 05 and -1 becomes FF FF; what a word value
// holds above its lowest 16 bits is dropped.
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
// the driver refuses a write with a piece the line cannot carry and, so that
// no write is ever cut, one whose pieces needing new entries do not fit in
// its write queue (the mirror tells which pieces those are).
QString refusalReason(const Target &target, int address, const QList<RangeKey> &pieces,
                      const RequestTracker &tracker, int blockSize, bool relay)
{
    // The first test that matches gives the answer, and their order matters. writePieces takes a
    // blockSize below 1 as 1 and can return pieces for it, so that test stands before the look at
    // the pieces. The calls of first() and last() further down need a list that is not empty.
    if (address < 0)
        return QStringLiteral("the driver does not take the address \"%1\"").arg(target.address);
    if (blockSize < 1)
        return QStringLiteral("comInfo.blockSize %1 is below 1: the driver builds no write")
            .arg(blockSize);
    if (pieces.isEmpty())
        return QStringLiteral("nothing of it lies inside area %1").arg(target.area);
    if (!relay) {
        for (const RangeKey &piece : pieces) {
            const QString why = linkCannotCarry(piece, target.isBitArea());
            if (!why.isEmpty())
                return QStringLiteral("a link frame cannot carry its piece %1: %2")
                    .arg(spanText(piece, target.isBitArea()), why);
        }
    }
    if (!tracker.fitsWhole(pieces)) {
        // Spans from the start address to the end of the last piece: with address 40 and a last
        // piece of 4 words at 56, the count is 56 + 4 - 40 = 20. Units beyond the end of the area
        // are not in it.
        const RangeKey whole{pieces.first().station, target.area, address,
                             pieces.last().address + pieces.last().count - address};
        const int needed = tracker.entriesNeeded(pieces);
        return QStringLiteral("%1 does not fit whole in the write queue (%2 of its %3 piece%4 "
                              "need%5 an entry of %6; the queue holds %7 of its %8)")
            .arg(spanText(whole, target.isBitArea()))
            .arg(needed)
            .arg(pieces.size())
            .arg(pieces.size() == 1 ? "" : "s")
            .arg(needed == 1 ? "s" : "")
            .arg(needed == 1 ? "its own" : "their own")
            .arg(tracker.mirroredQueueLength())
            .arg(lists::kQueueLimit);
    }
    QString field;
    QString why;
    // A last try over the whole range, for causes the tests above did not find. If this passes
    // too, the reason stays open.
    if (!checkReach(target.area, address, target.values.size(), relay, &field, &why))
        return QStringLiteral("the line cannot carry it: ") + why;
    return QStringLiteral("the driver gave no reason");
}

QString outcomeText(Outcome outcome, int code, double waitSeconds, const QString &refusal,
                    const ExchangeLoop::Sent &sent)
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
        return refusal.isEmpty()
                   ? QStringLiteral("not queued: it does not fit whole in the write queue")
                   : QStringLiteral("not queued, nothing written: ") + refusal;
    case Outcome::Pending:
        // A signal ended the wait before the answer came, or before the
        // write's frame went out at all.
        if (interrupted() && sent.request)
            return QStringLiteral("interrupted before an answer came");
        if (interrupted() && sent.probe)
            return QStringLiteral("interrupted before its frame was sent: the controller did not "
                                  "answer the probe");
        if (interrupted())
            return QStringLiteral("interrupted before its frame was sent");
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
            const int blockSize = session.comInfo().blockSize;
            const QList<RangeKey> pieces =
                writePieces(station, target.area, start, target.values.size(), blockSize,
                            session.comInfo().relayMode != 0);
            const int queued =
                api.setRegisterData(label, target.area, address, target.station, &bytes,
                                    target.values.size(), writeOwnerKind, id);
            // Judged against the queue as the driver met it, before the
            // mirror takes the write in.
            refusals.append(queued > 0
                                ? QString()
                                : refusalReason(target, start, pieces, loop.tracker(), blockSize,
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
        // With --poll-config the configured variables are read once too:
        // the command ends after a whole turn of the read list.
        const RequestTracker &t = loop.tracker();
        while ((!t.writesSettled(ids) || t.cyclicFinished() < t.cyclicEntries()) &&
               clock.elapsed() < options.waitMs && !interrupted())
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
        ExchangeLoop::Sent sent;
        {
            const QMutexLocker locker(&loop.lock());
            outcome = loop.tracker().writeOutcome(ids.at(i), &code);
            pieces = loop.tracker().writePieces(ids.at(i));
            sent = loop.sentFor(writeOwnerKind, ids.at(i));
        }
        allKnownGood = allKnownGood && (outcome == Outcome::Done || outcome == Outcome::Superseded);
        const QString text =
            outcomeText(outcome, code, options.waitMs / 1000.0, refusals.at(i), sent);
        // What a screen now sees of the range: the written values as the
        // controller's, or a write that never reached it.
        VariableState image;
        session.readImage(target.area, target.address, target.station, target.values.size(),
                          &image);
        if (!options.json) {
            // A write that was never queued changed nothing to speak of.
            const bool queued = outcome != Outcome::Refused && outcome != Outcome::QueueFull;
            const QString note = queued && image.state != ValueState::Fresh
                                     ? QStringLiteral("; image: ") + image.text()
                                     : QString();
            std::printf("%s: %s%s\n", target.text.toLocal8Bit().constData(),
                        text.toLocal8Bit().constData(), note.toLocal8Bit().constData());
            continue;
        }
        QJsonObject w;
        w.insert("target", target.text);
        w.insert("status", outcome == Outcome::Pending ? QLatin1String(waitingStatusName())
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
                                   ? QLatin1String(waitingStatusName())
                                   : QLatin1String(outcomeName(piece.outcome)));
            p.insert("code", piece.code);
            if (piece.code != 0)
                p.insert("codeMeaning", resultMeaning(piece.code));
            pieceList.append(p);
        }
        w.insert("pieces", pieceList);
        w.insert("image", image.toJson());
        results.append(w);
    }
    printRequestReport(loop, "writes", results, options.json);
    return allKnownGood ? exitOk : exitRequestFailed;
}
