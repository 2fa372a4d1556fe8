/*
 * Follows each request of the host from queueing to its end and keeps a mirror of the driver's
 * write queue. Writes are kept as pieces: pieces holds them all for good, queue holds the indexes
 * of those still waiting, and queueRanges holds their entries at the same positions, so both lists
 * must change together. Finished exchanges settle writes and the cyclic list, callbacks settle
 * reads, and a dropped exchange purges what else was waiting. Where driver and mirror disagree,
 * mismatchCount goes up. Nothing here locks; callers hold the loop's lock.
 */
#include "request_tracker.h"

#include "lists/queue_limits.h"
#include "lists/write_index.h"

#include <QtCore/QStringList>

namespace
{

// A write queue entry of the range, as lists::plainPlace compares them.
RW_VAR entryOf(const RangeKey &range)
{
    RW_VAR w;
    w.rwFlag = 1;
    w.station = range.station;
    w.areaType = range.area;
    w.address = range.address;
    w.count = range.count;
    return w;
}

// Order of precedence when the pieces of one write ended differently.
int severity(Outcome outcome)
{
    switch (outcome) {
    case Outcome::Done:
        return 0;
    case Outcome::Superseded:
        return 1;
    case Outcome::Purged:
        return 2;
    case Outcome::Refused:
        return 3;
    case Outcome::QueueFull:
        return 4;
    case Outcome::Failed:
        return 5;
    case Outcome::Pending:
        // Highest, so that a write counts as pending while even one of its pieces waits, whatever
        // became of the others.
        return 6;
    }
    return 6;
}

} // namespace

uint qHash(const RangeKey &key, uint seed)
{
    // Station 1, area 2, address 3, count 4 give 0x0001020000030004. The address goes through
    // quint32 so that a negative one does not spread its sign over the upper bits. Addresses
    // beyond 24 bits overlap the area, which costs a collision at worst, since equality is decided
    // by the key itself.
    return ::qHash(static_cast<quint64>(key.station) << 48 ^ static_cast<quint64>(key.area) << 40 ^
                       static_cast<quint64>(static_cast<quint32>(key.address)) << 16 ^
                       static_cast<quint64>(static_cast<quint16>(key.count)),
                   seed);
}

const char *outcomeName(Outcome outcome)
{
    switch (outcome) {
    case Outcome::Pending:
        return "pending";
    case Outcome::Done:
        return "done";
    case Outcome::Superseded:
        return "superseded";
    case Outcome::Purged:
        return "purged";
    case Outcome::Refused:
        return "refused";
    case Outcome::QueueFull:
        return "queue_full";
    case Outcome::Failed:
        return "failed";
    }
    return "unknown";
}

int RequestTracker::entriesNeeded(const QList<RangeKey> &newPieces) const
{
    int needed = 0;
    // A negative place means that no waiting entry can take the piece, so it needs a new one. Of
    // three pieces with one already in the queue, two count.
    for (const RangeKey &range : newPieces)
        needed += lists::plainPlace(queueRanges, entryOf(range)) < 0 ? 1 : 0;
    return needed;
}

bool RequestTracker::fitsWhole(const QList<RangeKey> &newPieces) const
{
    const int needed = entriesNeeded(newPieces);
    // Pieces that only replace waiting entries take no room, so they fit even when the queue is
    // full.
    return needed == 0 || queue.size() + needed <= lists::kQueueLimit;
}

void RequestTracker::queueWrite(int writeId, const QList<RangeKey> &newPieces, bool accepted)
{
    if (!accepted) {
        // The driver gives only a yes or no here, so the reason is inferred from the mirror: room
        // for all pieces means refused, otherwise the queue was full. The pieces share that
        // outcome, and none enters the queue.
        const Outcome outcome = fitsWhole(newPieces) ? Outcome::Refused : Outcome::QueueFull;
        for (const RangeKey &range : newPieces)
            pieces.append({writeId, range, outcome, 0});
        return;
    }
    // The driver queued every piece, so the mirror must have had room.
    if (!fitsWhole(newPieces))
        ++mismatchCount;
    for (const RangeKey &range : newPieces) {
        const int index = pieces.size();
        pieces.append({writeId, range, Outcome::Pending, 0});
        const RW_VAR entry = entryOf(range);
        const int at = lists::plainPlace(queueRanges, entry);
        // The new piece takes over the place of the waiting one, so the order of sending stays.
        // With queue [3, 5], a match at 0 and new index 7, the queue becomes [7, 5] and piece 3 is
        // superseded.
        if (at >= 0) {
            pieces[queue[at]].outcome = Outcome::Superseded;
            queue[at] = index;
        } else {
            queue.append(index);
            queueRanges.append(entry);
        }
    }
}

QList<PieceState> RequestTracker::mirroredQueue() const
{
    QList<PieceState> out;
    for (const int index : queue)
        out.append(pieces.at(index));
    return out;
}

void RequestTracker::checkQueueLength(int reported)
{
    if (reported != queue.size())
        ++mismatchCount;
}

void RequestTracker::queueRead(int readId, int station, bool accepted)
{
    ReadState state;
    state.station = station;
    // Settled from the start, so readsSettled() does not wait for a callback.
    if (!accepted)
        state.outcome = Outcome::Refused;
    reads.insert(readId, state);
}

void RequestTracker::onCallback(int ownerKind, int ownerId, int status)
{
    if (ownerKind != readOwnerKind)
        return;
    auto it = reads.find(ownerId);
    // A read whose own exchange was dropped, or that was purged after
    // another was, is told status 2: what the exchange said of it stays.
    if (it != reads.end() && status == 2 &&
        (it->outcome == Outcome::Failed || it->outcome == Outcome::Purged) && !it->told) {
        it->told = true;
        return;
    }
    // An unknown id or a second answer: the outcome already recorded stays as it is.
    if (it == reads.end() || it->outcome != Outcome::Pending) {
        ++mismatchCount;
        return;
    }
    it->told = true;
    // Only status 1 is success.
    it->outcome = status == 1 ? Outcome::Done : Outcome::Failed;
    it->status = status;
}

qint64 LineHealth::longestGapMs(qint64 nowMs) const
{
    // The gap still running counts too: with a longest of 4000, the last good reply at 10000 and
    // now 16300, the result is 6300. A negative lastGoodMs is taken as 0, so the time before the
    // first good reply counts from there.
    return qMax(longestWithoutGoodMs, nowMs - qMax<qint64>(0, lastGoodMs));
}

void RequestTracker::noteExchange(LineHealth *health, bool good, qint64 now)
{
    if (good) {
        // Must come before lastGoodMs moves to now, otherwise the gap that just ended would
        // measure 0.
        health->longestWithoutGoodMs = health->longestGapMs(now);
        health->lastGoodMs = now;
        health->droppedSinceGood = 0;
    } else {
        ++health->dropped;
        ++health->droppedSinceGood;
    }
}

// Takes the finished exchange in a fixed order: line health, cyclic list, the write or read it
// belonged to, and the purge last.
void RequestTracker::onFinished(const FinishedRequest &request, bool dropped)
{
    const qint64 now = nowMs();
    // Only result 1 says that the reply was this panel's and that its data
    // went into the image (100 answers another node's request: nothing is
    // stored).
    const bool stored = !dropped && request.result == 1;
    // An exchange that was not dropped is good for the line even when nothing was stored: result
    // 100 still shows that the line works.
    noteExchange(&line, !dropped, now);
    // Owner kind 0 with id -1 marks the cyclic list's own reads. cyclicDone rises for dropped ones
    // too, while blocks takes only ranges whose data was stored.
    if (request.rwFlag == 0 && request.ownerKind == 0 && request.ownerId == -1) {
        ++cyclicDone;
        if (stored)
            blocks.insert(request.range);
    }

    if (request.rwFlag == 1 && request.ownerKind == writeOwnerKind) {
        int at = -1;
        for (int i = 0; i < queue.size(); ++i) {
            const PieceState &piece = pieces[queue[i]];
            if (piece.writeId == request.ownerId && piece.range == request.range) {
                at = i;
                break;
            }
        }
        // The exchange should belong to the head of the queue. A piece found further back, or none
        // at all (-1), means that the mirror has drifted; a piece that was found is still settled.
        if (at != 0)
            ++mismatchCount;
        if (at >= 0) {
            queueRanges.removeAt(at);
            // Only the index leaves the queue. The piece stays in pieces, where writeOutcome()
            // looks for it later.
            PieceState &piece = pieces[queue.takeAt(at)];
            piece.outcome = dropped ? Outcome::Failed : Outcome::Done;
            piece.code = request.result;
        }
    }

    if (request.rwFlag == 0 && request.ownerKind == readOwnerKind && dropped) {
        // Its own block failed; the callback comes only when no other block
        // of the read was waiting, and those are purged now.
        auto it = reads.find(request.ownerId);
        // A read already settled keeps its first outcome and code.
        if (it != reads.end() && it->outcome == Outcome::Pending) {
            it->outcome = Outcome::Failed;
            it->status = request.result;
        }
    }

    // Last, because the failed request must already be off the queue and marked: otherwise its own
    // piece or read would be recorded as purged and its code lost.
    if (dropped)
        purge(request.range.station);
}

void RequestTracker::purge(int station)
{
    // Backwards, since each removal shifts the entries behind it.
    for (int i = queue.size() - 1; i >= 0; --i) {
        PieceState &piece = pieces[queue[i]];
        // Without multiStation a drop clears the whole queue, whatever station the pieces are for.
        if (!multiStation || piece.range.station == station) {
            piece.outcome = Outcome::Purged;
            queue.removeAt(i);
            queueRanges.removeAt(i);
        }
    }
    // Purged reads stay in the table, because a callback with status 2 may still come for them and
    // must find its id.
    for (auto it = reads.begin(); it != reads.end(); ++it) {
        if (it->outcome == Outcome::Pending && (!multiStation || it->station == station))
            it->outcome = Outcome::Purged;
    }
}

Outcome RequestTracker::writeOutcome(int writeId, int *code) const
{
    Outcome worst = Outcome::Done;
    bool any = false;
    for (const PieceState &piece : pieces) {
        if (piece.writeId != writeId)
            continue;
        any = true;
        // With >= an all-done write also delivers a code, and among equals the last piece wins.
        // Done, Failed with code 5 and Purged give Failed and 5.
        if (severity(piece.outcome) >= severity(worst)) {
            worst = piece.outcome;
            if (code)
                *code = piece.code;
        }
    }
    // An id without pieces counts as refused, and code is left untouched.
    return any ? worst : Outcome::Refused;
}

QList<PieceState> RequestTracker::writePieces(int writeId) const
{
    QList<PieceState> out;
    for (const PieceState &piece : pieces) {
        if (piece.writeId == writeId)
            out.append(piece);
    }
    return out;
}

Outcome RequestTracker::readOutcome(int readId, int *status) const
{
    const auto it = reads.constFind(readId);
    // An unknown id is refused as well, so readsSettled() does not wait for it.
    if (it == reads.constEnd())
        return Outcome::Refused;
    if (status)
        *status = it->status;
    return it->outcome;
}

bool RequestTracker::writesSettled(const QList<int> &writeIds) const
{
    for (const int id : writeIds) {
        // One waiting piece keeps its whole write pending. An empty list of ids is settled at
        // once.
        if (writeOutcome(id) == Outcome::Pending)
            return false;
    }
    return true;
}

bool RequestTracker::readsSettled(const QList<int> &readIds) const
{
    for (const int id : readIds) {
        if (readOutcome(id) == Outcome::Pending)
            return false;
    }
    return true;
}

QJsonObject RequestTracker::toJson() const
{
    // Keys arise only for outcomes that occurred, so a missing one means zero.
    QHash<QString, int> writeCounts;
    for (const PieceState &piece : pieces)
        ++writeCounts[QLatin1String(outcomeName(piece.outcome))];
    QHash<QString, int> readCounts;
    for (const ReadState &read : reads)
        ++readCounts[QLatin1String(outcomeName(read.outcome))];
    QJsonObject writes;
    for (auto it = writeCounts.begin(); it != writeCounts.end(); ++it)
        writes.insert(it.key(), it.value());
    QJsonObject readsOut;
    for (auto it = readCounts.begin(); it != readCounts.end(); ++it)
        readsOut.insert(it.key(), it.value());
    QJsonObject out;
    out.insert("writePieces", writes);
    out.insert("reads", readsOut);
    out.insert("mirrorMismatches", mismatchCount);
    return out;
}

QString RequestTracker::summary() const
{
    int failed = 0;
    int purged = 0;
    // Writes are counted by piece, not by request: a write of three purged pieces adds 3.
    for (const PieceState &piece : pieces) {
        failed += piece.outcome == Outcome::Failed ? 1 : 0;
        purged += piece.outcome == Outcome::Purged ? 1 : 0;
    }
    for (const ReadState &read : reads) {
        failed += read.outcome == Outcome::Failed ? 1 : 0;
        purged += read.outcome == Outcome::Purged ? 1 : 0;
    }
    return QStringLiteral("requests of this host: %1 failed in their own exchange, %2 purged after "
                          "another was dropped")
        .arg(failed)
        .arg(purged);
}
