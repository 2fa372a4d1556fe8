/*
 * Turns two JSON reports, the soak's own and the simulator's, into one pass or fail result. Both
 * are loaded first, and then each claim in the soak's report is compared with a second source: the
 * driver's statistics, the options' bounds or the memory taken from the simulator's report.
 * Comparisons go through one shared failure counter and do not stop at the first failure, so a
 * single run shows everything that disagrees. The summary printed at the end is informative only;
 * the counter alone decides the exit code.
 */
#include "soak_verify.h"

#include "controller_memory.h"

#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QSet>

#include <cstdio>

namespace
{

// Reads one report into *out, which is assigned only after the text has parsed as a JSON object.
// On failure the reason goes to stderr and the caller must not use *out.
bool load(const QString &path, QJsonObject *out)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "tarvik-soak: cannot read %s\n", qPrintable(path));
        return false;
    }
    // The simulator prints a line before its report: take the last JSON line.
    QByteArray text = f.readAll().trimmed();
    // A file that starts with a brace is parsed whole. Otherwise parsing starts after the last
    // newline that is directly followed by a brace: in "ready\n{...}" the newline is at 5, so the
    // object starts at 6. With no such newline, -1 + 1 gives 0 and the whole text goes to the
    // parser, which then reports the error.
    const int brace = text.startsWith('{') ? 0 : text.lastIndexOf("\n{") + 1;
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(text.mid(brace), &error);
    // This covers both text that does not parse and valid JSON whose top level is an array.
    if (!doc.isObject()) {
        std::fprintf(stderr, "tarvik-soak: %s: %s\n", qPrintable(path),
                     qPrintable(error.errorString()));
        return false;
    }
    *out = doc.object();
    return true;
}

// Collects results instead of stopping: a failed expectation is printed and counted, and the
// caller goes on. The message is built by the caller even when the check holds, so it must be
// valid in both cases.
class Checks
{
  public:
    void expect(bool ok, const QString &what)
    {
        if (!ok) {
            ++failures;
            std::printf("FAIL %s\n", qPrintable(what));
        }
    }
    int failures = 0;
};

// Reads a counter from a report. JSON numbers are doubles, hence the conversion, and a missing key
// or a value that is no number gives 0. The reply codes below rely on this, since a code that
// never occurred may have no entry.
long num(const QJsonObject &o, const char *key)
{
    return long(o.value(QLatin1String(key)).toDouble());
}

} // namespace

// Returns 1 as soon as a report cannot be loaded, the same code as for failed checks, but then
// without any summary line. The soak's report is loaded first; if that fails, the simulator's is
// not opened.
int verifySoak(const VerifyOptions &options)
{
    QJsonObject soak, sim;
    if (!load(options.soak, &soak) || !load(options.sim, &sim))
        return 1;
    Checks c;
    const QByteArray memory = memoryFromHex(sim.value("memory").toString());
    c.expect(!memory.isEmpty(), "the simulator's report holds its memory");

    const QJsonObject injected = sim.value("injected").toObject();
    // A fault kind that is absent from the simulator's report reads as 0 and so fails here, just
    // like one that was listed but never injected.
    for (const QString &fault : options.faults)
        c.expect(injected.value(fault).toInt() > 0, QStringLiteral("fault %1 injected").arg(fault));

    const QJsonObject line = soak.value("line").toObject();
    c.expect(num(line, "exchanges") >= options.minExchanges,
             QStringLiteral("%1 exchanges, at least %2 wanted")
                 .arg(num(line, "exchanges"))
                 .arg(options.minExchanges));
    // The driver's statistics count the same replies as the host did.
    const QJsonObject driver = soak.value("driverStats").toObject();
    const QJsonObject codes = line.value("codes").toObject();
    // Codes 1 and 100 are the ones counted as good; all other frames are taken as failed. With
    // 1000 frames, 900 of code 1 and 50 of code 100, the driver must report 950 good replies, and
    // its three failure kinds must add up to 50.
    const long goodReplies = num(codes, "1") + num(codes, "100");
    const long failedReplies = num(line, "frames") - goodReplies;
    c.expect(num(driver, "goodReplies") == goodReplies,
             QStringLiteral("driver counted %1 good replies, the host %2")
                 .arg(num(driver, "goodReplies"))
                 .arg(goodReplies));
    c.expect(num(driver, "noReply") + num(driver, "wrongLength") + num(driver, "rejected") ==
                 failedReplies,
             QStringLiteral("driver counted %1 failed replies by kind, the host %2")
                 .arg(num(driver, "noReply") + num(driver, "wrongLength") + num(driver, "rejected"))
                 .arg(failedReplies));
    c.expect(num(driver, "retries") == num(line, "retries"),
             QStringLiteral("driver counted %1 retries, the host %2")
                 .arg(num(driver, "retries"))
                 .arg(num(line, "retries")));
    c.expect(num(driver, "droppedExchanges") == num(line, "drops"),
             QStringLiteral("driver counted %1 drops, the host %2")
                 .arg(num(driver, "droppedExchanges"))
                 .arg(num(line, "drops")));
    // Without this the two comparisons above could agree on a run in which no reply was ever lost
    // or rejected, and would then say nothing about those paths.
    c.expect(num(driver, "noReply") > 0 && num(driver, "rejected") > 0,
             "the driver saw lost and rejected replies");

    c.expect(!soak.value("lineFailed").toBool(),
             "the line stayed usable: " + soak.value("lineError").toString());
    c.expect(soak.value("settled").toBool(), "every write and one-shot read settled");
    c.expect(soak.value("cleanCycle").toBool(), "a clean read cycle ran at the end");
    c.expect(num(soak, "mirrorMismatches") == 0,
             QStringLiteral("%1 disagreements with the write queue mirror")
                 .arg(num(soak, "mirrorMismatches")));
    c.expect(num(soak, "badScreenReads") == 0,
             QStringLiteral("%1 malformed screen reads").arg(num(soak, "badScreenReads")));

    // Every value a screen saw during the run was one written to its range,
    // none older than the last write the controller confirmed to that
    // station, none newer than the last write made: never another range's,
    // another request's or a stale one. The bit check must have had cases
    // where only one value was possible, or it could not have failed.
    const QJsonObject shown = soak.value("shown").toObject();
    c.expect(num(shown, "values") > 0 && num(shown, "bits") > 0,
             "the screens' values were checked during the run");
    c.expect(num(shown, "decisiveBits") > 0,
             "some bits were shown when only one value was possible");
    c.expect(num(shown, "unexplained") == 0,
             QStringLiteral("%1 values shown during the run were out of their range's sequence")
                 .arg(num(shown, "unexplained")));
    // Each example is a failure of its own on top of the total above: 3 unexplained values with 2
    // examples add 3 to the failure count. The examples are capped where they are collected, so
    // the total is the figure to trust for how many there were.
    for (const QJsonValue &u : shown.value("examples").toArray()) {
        const QJsonObject o = u.toObject();
        // A bit's value names no number (-1); a word's names the one it codes.
        const QString number =
            num(o, "number") < 0 ? QString() : QStringLiteral(" (number %1)").arg(num(o, "number"));
        // The two strings are passed to one arg() call, which fills %4 and %5 in a single pass. An
        // empty number string simply makes %5 vanish.
        c.expect(false, QStringLiteral("area %1 at %2, station %3, showed %4%5 during the run; "
                                       "possible: numbers %6 to %7 (first of this range)")
                            .arg(o.value("area").toInt())
                            .arg(o.value("address").toInt())
                            .arg(o.value("station").toInt())
                            .arg(o.value("values").toString(), number)
                            .arg(num(o, "floor"))
                            .arg(num(o, "last")));
    }

    const QJsonObject writes = soak.value("writes").toObject();
    c.expect(num(writes, "pending") == 0,
             QStringLiteral("%1 writes never settled").arg(num(writes, "pending")));
    c.expect(num(writes, "refused") == 0 && num(writes, "queueFull") == 0,
             "no write was refused or found the queue full");
    const QJsonObject reads = soak.value("reads").toObject();
    c.expect(num(reads, "pending") == 0 && num(reads, "unknownCallbacks") == 0,
             QStringLiteral("one-shot reads: %1 never told, %2 callbacks for nothing")
                 .arg(num(reads, "pending"))
                 .arg(num(reads, "unknownCallbacks")));

    // Every write is in the memory or was reported as failed (or never sent).
    int slotsWritten = 0;
    // Rebuilds, for each range, the set of contents the controller may hold, by replaying the
    // writes in the order in which the report lists them. That order matters, because a confirmed
    // write discards everything before it.
    for (const QJsonValue &sv : soak.value("ranges").toArray()) {
        const QJsonObject slot = sv.toObject();
        const int area = slot.value("area").toInt();
        const int address = slot.value("address").toInt();
        const int count = slot.value("count").toInt();
        const QByteArray now = valuesIn(memory, area, address, count);
        // The set starts with all zeros, the content before any write, so a range that was never
        // written must still be zero. Areas up to 6 take one byte per unit and the others two: a
        // count of 2 gives 2 bytes in area 6 and 4 in area 7.
        QSet<QByteArray> possible{QByteArray(area <= 6 ? count : 2 * count, '\0')};
        const QJsonArray sent = slot.value("sent").toArray();
        slotsWritten += !sent.isEmpty();
        for (const QJsonValue &ev : sent) {
            const QJsonObject e = ev.toObject();
            const QByteArray values = QByteArray::fromHex(e.value("values").toString().toLatin1());
            // A confirmed write leaves its value as the only candidate; any other fate adds one,
            // since the write may or may not have arrived. For A confirmed, B failed, C failed the
            // set is A, B, C; if D is then confirmed, it is D alone.
            if (e.value("fate").toString() == "confirmed")
                possible = {values};
            else
                possible.insert(values);
        }
        c.expect(possible.contains(now),
                 QStringLiteral("area %1 at %2: the controller holds %3, not a value written")
                     .arg(area)
                     .arg(address)
                     .arg(QString::fromLatin1(now.toHex())));
    }

    // After the clean cycle the image is the controller's memory.
    for (const QJsonValue &iv : soak.value("image").toArray()) {
        const QJsonObject v = iv.toObject();
        const int area = v.value("area").toInt();
        const int address = v.value("address").toInt();
        const QByteArray want = valuesIn(memory, area, address, v.value("count").toInt());
        const QByteArray got = QByteArray::fromHex(v.value("values").toString().toLatin1());
        c.expect(got == want,
                 QStringLiteral("image of area %1 at %2, station %3: %4, controller %5")
                     .arg(area)
                     .arg(address)
                     .arg(v.value("station").toInt())
                     .arg(QString::fromLatin1(got.toHex()), QString::fromLatin1(want.toHex())));
    }

    const QJsonObject mem = soak.value("memory").toObject();
    // Growth is measured from the sample after warm-up, not from the start, so memory taken while
    // starting up does not count. It may be negative, which passes. The warm-up figure must be
    // above 0, because a missing sample reads as 0 and would make the growth meaningless.
    const long growth = num(mem, "endRssKb") - num(mem, "warmRssKb");
    c.expect(num(mem, "warmRssKb") > 0 && growth <= options.maxRssGrowthKb,
             QStringLiteral("resident size grew by %1 kB after warm-up (bound %2 kB)")
                 .arg(growth)
                 .arg(options.maxRssGrowthKb));

    QStringList faults;
    // Lists every fault kind in the simulator's report, including those that were not asked for.
    for (auto it = injected.constBegin(); it != injected.constEnd(); ++it)
        faults << QStringLiteral("%1 %2").arg(it.key()).arg(it.value().toInt());
    std::printf("soak: %ld exchanges (%ld frames) in %.1f s, %ld retries, %ld drops, %ld reply "
                "timeouts\n",
                num(line, "exchanges"), num(line, "frames"), num(soak, "runMs") / 1000.0,
                num(line, "retries"), num(line, "drops"), num(line, "timeouts"));
    std::printf("faults injected: %s\n", qPrintable(faults.join(", ")));
    std::printf("writes: %ld issued, %ld confirmed, %ld failed, %ld purged, %ld superseded, "
                "%ld pending (%d ranges written)\n",
                num(writes, "issued"), num(writes, "confirmed"), num(writes, "failed"),
                num(writes, "purged"), num(writes, "superseded"), num(writes, "pending"),
                slotsWritten);
    std::printf("one-shot reads: %ld issued, %ld done, %ld failed, %ld pending; screen reads %ld\n",
                num(reads, "issued"), num(reads, "done"), num(reads, "failed"),
                num(reads, "pending"), num(soak, "screenReads"));
    std::printf("values shown during the run: %ld checked (%ld bits, %ld of them with one value "
                "possible), %ld unexplained; %ld late bytes discarded\n",
                num(shown, "values"), num(shown, "bits"), num(shown, "decisiveBits"),
                num(shown, "unexplained"), num(line, "lateBytes"));
    std::printf("memory: rss %ld kB after warm-up, %ld kB at the end, peak %ld kB, hwm %ld kB\n",
                num(mem, "warmRssKb"), num(mem, "endRssKb"), num(mem, "peakRssKb"),
                num(mem, "hwmKb"));
    // The temporary string behind qPrintable lives until the whole printf call has ended, so its
    // pointer is valid here; stored in a variable first, it would dangle.
    std::printf("%s\n", c.failures == 0
                            ? "soak: every check holds"
                            : qPrintable(QStringLiteral("soak: %1 checks failed").arg(c.failures)));
    return c.failures == 0 ? 0 : 1;
}
