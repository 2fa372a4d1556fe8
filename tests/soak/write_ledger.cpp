#include "write_ledger.h"

#include <QtCore/QJsonArray>

namespace
{

constexpr int kQueueLimit = 1024;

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

WriteLedger::WriteLedger(const QVector<Slot> &ranges, bool multiStation)
    : ranges(ranges), multiStation(multiStation), sent(ranges.size())
{
}

void WriteLedger::settle(const Waiting &w, Fate fate)
{
    ++writeFates[int(fate)];
    // What the controller may hold is the last confirmed value or a value
    // sent after it: older history is not kept, so the ledger stays small
    // however long the soak runs.
    if (fate == Fate::Confirmed)
        sent[w.slot].clear();
    if (fate == Fate::Confirmed || fate == Fate::Failed)
        sent[w.slot].append({w.values, fate});
}

void WriteLedger::writeQueued(int id, int slot, int station, const QByteArray &values, int returned)
{
    ++writesIssued;
    const Waiting w{id, slot, station, values};
    if (returned == 0) {
        settle(w, Fate::Refused);
        return;
    }
    bool placed = false;
    if (queue.size() >= 2) {
        for (int i = 1; i < queue.size() && !placed; ++i) {
            Waiting &old = queue[i];
            if (old.slot == slot && old.station == station) {
                settle(old, Fate::Superseded);
                old = w;
                placed = true;
            }
        }
    }
    if (!placed) {
        if (queue.size() < kQueueLimit)
            queue.append(w);
        else
            settle(w, Fate::QueueFull);
    }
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
    if (ownerKind != kReadOwnerKind || !pendingReads.remove(ownerId)) {
        ++unknownCallbacks;
        return;
    }
    if (status == 1)
        ++readsDone;
    else
        ++readsFailed;
}

void WriteLedger::exchangeEnded(const RW_VAR &finished, int code)
{
    const bool good = code == 1 || code == 100;
    if (finished.ownerKind == kWriteOwnerKind && finished.rwFlag == 1) {
        if (queue.isEmpty() || queue.first().id != finished.ownerId) {
            ++mismatchCount;
        } else {
            settle(queue.takeFirst(), good ? Fate::Confirmed : Fate::Failed);
        }
    }
    if (good)
        return;
    // A dropped exchange purges the queued writes: all of them, or those of
    // the failed request's station.
    QList<Waiting> kept;
    for (const Waiting &w : qAsConst(queue)) {
        if (!multiStation || w.station == finished.station)
            settle(w, Fate::Purged);
        else
            kept.append(w);
    }
    queue = kept;
}

QJsonObject WriteLedger::toJson() const
{
    QJsonObject writes;
    writes.insert("issued", writesIssued);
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
