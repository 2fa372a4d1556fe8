// journal: runs the exchange loop and prints the driver's exchange journal,
// one DataCom call a line, at the end or (--follow) as the entries come.
#include "commands.h"
#include "journal_view.h"
#include "poll_report.h"
#include "poll_wait.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>

#include <cstdio>

namespace
{

// How often --follow looks at the journal: well within the time the line
// takes to fill the ring.
constexpr qint64 followEveryMs = 20;

void printText(const QString &line)
{
    std::fputs(line.toUtf8().constData(), stdout);
    std::fputc('\n', stdout);
}

void printJson(const QJsonObject &object)
{
    std::printf("%s\n", QJsonDocument(object).toJson(QJsonDocument::Compact).constData());
}

// Prints the entries of successive copies of the journal that it has not
// printed yet, keeping the sequence number of the last one it printed.
class Follower
{
  public:
    explicit Follower(bool json) : json(json) {}

    void printNew(const QList<JournalRecord> &copy);

  private:
    bool json;
    bool printedAny = false;
    quint32 lastSequence = 0;
};

void Follower::printNew(const QList<JournalRecord> &copy)
{
    for (const JournalRecord &record : copy) {
        const quint32 sequence = record.entry.sequence;
        // Sequence numbers wrap: the difference, as a signed number, orders them.
        if (printedAny && static_cast<qint32>(sequence - lastSequence) <= 0)
            continue;
        // Numbers run from 1; a gap is entries the ring overwrote unseen.
        const quint32 lost = sequence - (printedAny ? lastSequence : 0) - 1;
        if (lost > 0) {
            if (json)
                printJson(QJsonObject{{"lost", static_cast<double>(lost)},
                                      {"before", static_cast<double>(sequence)}});
            else
                printText(QStringLiteral("\u2026 %1 entries before seq %2 were overwritten "
                                         "before they could be read")
                              .arg(lost)
                              .arg(sequence));
        }
        const QString decoding = decodeEntry(record);
        if (json)
            printJson(journalJson(record, decoding));
        else
            printText(journalLine(record, decoding));
        printedAny = true;
        lastSequence = sequence;
    }
    std::fflush(stdout);
}

} // namespace

int runJournal(HostSession &session, const CommandOptions &options)
{
    ExchangeLoop &loop = session.loop();
    if (const int status = nothingToPollStatus(session, "journal", options.json))
        return status;
    JournalReader reader(session.driver());
    Follower follower(options.json);
    PollLimits limits;
    limits.untilAnswered = !options.follow && options.durationMs == 0;
    limits.durationMs = options.durationMs;
    limits.waitMs = options.waitMs;
    if (options.follow)
        limits.lookEveryMs = int(followEveryMs);

    qint64 nextLook = 0;
    const bool timedOut = waitWhilePolling(loop, limits, [&](qint64 elapsed, const Progress &) {
        if (!options.follow || elapsed < nextLook)
            return;
        follower.printNew(reader.read());
        nextLook = elapsed + followEveryMs;
    });

    session.stop();
    const Progress progress = progressOf(loop);
    const QList<JournalRecord> copy = reader.read();
    if (options.follow) {
        follower.printNew(copy);
    } else if (options.json) {
        QJsonArray entries;
        for (const JournalRecord &r : copy)
            entries.append(journalJson(r, decodeEntry(r)));
        printJson(QJsonObject{{"entries", entries}, {"line", lineReport(loop, progress)}});
    } else {
        for (const JournalRecord &r : copy)
            printText(journalLine(r, decodeEntry(r)));
        printText(QStringLiteral("line: ") + statusLine(loop.stats(), progress));
    }
    std::fflush(stdout);
    return unansweredStatus(session, limits, timedOut, progress);
}
