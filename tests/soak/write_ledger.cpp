/*
 * Follows each write from its queueing to one final fate, and each one-shot read by its id alone.
 * writeQueued puts entries into the mirror queue, exchangeEnded takes them out, and settle counts
 * the fate of every write that leaves or never gets in. queue and queuedRanges are parallel lists:
 * an index from one is used on the other, so both must change together. Calls have to arrive in
 * the order of the driver's own events, since a finished write is matched against the head only.
 */
#include "write_ledger.h"

#include "value_sequence.h"

#include "lists/queue_limits.h"
#include "lists/write_index.h"

#include <QtCore/QJsonArray>

namespace
{

// toJson walks this list, so a fate left out of it would be missing from the report.
const Fate kFates[] = {Fate::Pending,    Fate::Confirmed, Fate::Failed,   Fate::Purged,
                       Fate::Superseded, Fate::Refused,   Fate::QueueFull};

} // namespace

const char *fateName(Fate fate)
{
    switch (fate) {
    case Fate::Pending:
        return "pending";
    case Fate::Confirmed:
        return "confirmed";
    case Fate::Failed:
        return "failed";
    case Fate::Purged:
        return "purged";
    case Fate::Superseded:
        return "superseded";
    case Fate::Refused:
        return "refused";
    case Fate::QueueFull:
        return "queueFull";
    }
    return "?";
}

WriteLedger::WriteLedger(const QVector<Slot> &ranges, bool multiStation, ValueSequences *sequences)
    : ranges(ranges), multiStation(multiStation), sequences(sequences), sent(ranges.size())
{
}

// Called once per write, when its fate is final; Pending never comes here.
void WriteLedger::settle(const Waiting &w, Fate fate)
{
    ++writeFates[int(fate)];
    // What the controller may hold is the last confirmed value or a value
    // sent after it: older history is not kept, so the ledger stays small
    // however long the soak runs.
    if (fate == Fate::Confirmed) {
        // Clearing before the append below makes the confirmed value the first entry: failed A,
        // confirmed B, failed C leaves B, C.
        sent[w.slot].clear();
        sequences->confirmed(w.slot, w.station, w.number);
    }
    if (fate == Fate::Confirmed || fate == Fate::Failed)
        sent[w.slot].append({w.values, fate});
}

void WriteLedger::writeQueued(int id, int slot, int station, quint32 number,
                              const QByteArray &values, int returned)
{
    ++writesIssued;
    const Waiting w{id, slot, station, number, values};
    RW_VAR range;
    range.rwFlag = 1;
    range.station = station;
    range.areaType = ranges.at(slot).area;
    range.address = ranges.at(slot).address;
    range.count = ranges.at(slot).count;
    const int at = lists::plainPlace(queuedRanges, range);
    // The place is looked up before the result is judged, because a refusal is classed by it: with
    // a full queue, a write that could replace an entry counts as Refused, one with no place as
    // QueueFull.
    if (returned == 0) {
        // A write of one piece is refused for want of room only when it
        // needs an entry of its own.
        settle(w, at < 0 && queue.size() >= lists::kQueueLimit ? Fate::QueueFull : Fate::Refused);
        return;
    }
    if (at >= 0) {
        // The old entry is settled before it is overwritten. The new one takes over its position,
        // and queuedRanges stays as it is because the range is the same.
        settle(queue.at(at), Fate::Superseded);
        queue[at] = w;
    } else {
        if (queue.size() >= lists::kQueueLimit)
            ++mismatchCount; // the driver queued a write the mirror had no room for
        queue.append(w);
        queuedRanges.append(range);
    }
    // The driver's result is compared with the mirror's length after the call: with three waiting,
    // a replacement expects 3 and an append 4.
    if (returned != queue.size())
        ++mismatchCount;
}

void WriteLedger::readQueued(int id, int returned)
{
    ++readsIssued;
    if (returned == 0)
        ++readsRefused;
    else
        pendingReads.insert(id);
}

void WriteLedger::callback(int ownerKind, int ownerId, int status)
{
    // remove also forgets the id, so a second callback for the same read counts as unknown, as
    // does one for a refused read.
    if (ownerKind != kReadOwnerKind || !pendingReads.remove(ownerId)) {
        ++unknownCallbacks;
        return;
    }
    if (status == 1)
        ++readsDone;
    else
        ++readsFailed;
}

// The finished write leaves the queue before any purge, so it counts as Failed and not as Purged.
// With several stations and writes waiting for stations 1, 2, 1, a failed write to station 1 gives
// Failed, kept, Purged. A failed read purges too, though it settles no head.
void WriteLedger::exchangeEnded(const RW_VAR &finished, int code)
{
    const bool good = code == 1 || code == 100;
    if (finished.ownerKind == kWriteOwnerKind && finished.rwFlag == 1) {
        if (queue.isEmpty() || queue.first().id != finished.ownerId) {
            ++mismatchCount;
        } else {
            queuedRanges.removeFirst();
            settle(queue.takeFirst(), good ? Fate::Confirmed : Fate::Failed);
        }
    }
    if (good)
        return;
    // A dropped exchange purges the queued writes: all of them, or those of
    // the failed request's station.
    QList<Waiting> kept;
    QList<RW_VAR> keptRanges;
    for (int i = 0; i < queue.size(); ++i) {
        const Waiting &w = queue.at(i);
        if (!multiStation || w.station == finished.station) {
            settle(w, Fate::Purged);
        } else {
            kept.append(w);
            keptRanges.append(queuedRanges.at(i));
        }
    }
    queue = kept;
    queuedRanges = keptRanges;
}

QJsonObject WriteLedger::toJson() const
{
    QJsonObject writes;
    writes.insert("issued", writesIssued);
    // Pending is taken from the queue's length, so the fates add up to the writes issued; a fate
    // that never occurred is reported as 0.
    for (Fate f : kFates)
        writes.insert(fateName(f), f == Fate::Pending ? queue.size() : writeFates.value(int(f)));

    QJsonObject reads;
    reads.insert("issued", readsIssued);
    reads.insert("done", readsDone);
    reads.insert("failed", readsFailed);
    reads.insert("refused", readsRefused);
    reads.insert("pending", pendingReads.size());
    reads.insert("unknownCallbacks", unknownCallbacks);

    QJsonArray slotList;
    for (int i = 0; i < ranges.size(); ++i) {
        QJsonArray history;
        for (const Sent &s : sent.at(i))
            history.append(QJsonObject{{"values", QString::fromLatin1(s.values.toHex())},
                                       {"fate", fateName(s.fate)}});
        slotList.append(QJsonObject{{"area", ranges.at(i).area},
                                    {"address", ranges.at(i).address},
                                    {"count", ranges.at(i).count},
                                    {"sent", history}});
    }
    return QJsonObject{{"writes", writes},
                       {"reads", reads},
                       {"mirrorMismatches", mismatchCount},
                       {"ranges", slotList}};
}
