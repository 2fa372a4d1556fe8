/*
 * Turns one set of line counters into a JSON object for programs and a single line of text for
 * people. Both walk the same map of result codes and take their wording from resultMeaning, so a
 * code reads alike in either. Neither changes the counters or takes a lock, so callers pass in a
 * copy that stays still.
 */
#include "line_stats.h"

#include "counted.h"
#include "result_words.h"

#include <QtCore/QJsonArray>
#include <QtCore/QStringList>

QJsonObject LineStats::toJson() const
{
    // Two objects share the same keys, the code as text because JSON keys must be strings.
    QJsonObject codeCounts;
    QJsonObject codeMeanings;
    for (auto it = codes.begin(); it != codes.end(); ++it) {
        codeCounts.insert(QString::number(it.key()), static_cast<double>(it.value()));
        codeMeanings.insert(QString::number(it.key()), resultMeaning(it.key()));
    }
    QJsonObject out;
    out.insert("frames", static_cast<double>(frames));
    out.insert("exchanges", static_cast<double>(exchanges));
    // Scaling before qRound keeps one decimal: 205.34 becomes 2053, then 205.3.
    out.insert("exchangesPerSecond", qRound(exchangesPerSecond() * 10.0) / 10.0);
    out.insert("goodReplies", static_cast<double>(goodReplies));
    out.insert("failedReplies", static_cast<double>(failedReplies));
    out.insert("retries", static_cast<double>(retries));
    out.insert("drops", static_cast<double>(drops));
    out.insert("lineLost", static_cast<double>(lineLost));
    out.insert("reopened", static_cast<double>(reopened));
    out.insert("lateBytes", static_cast<double>(lateBytes));
    out.insert("settles", static_cast<double>(settles));
    out.insert("noisySettles", static_cast<double>(noisySettles));
    out.insert("quietTimeUs", static_cast<double>(quietTimeUs));
    // Microseconds to milliseconds with one decimal: 1750 gives 17.5, rounded to 18, then 1.8. The
    // quiet time above stays in microseconds.
    out.insert("settleTimeMs", qRound(settleTimeUs / 100.0) / 10.0);
    out.insert("codes", codeCounts);
    out.insert("codeMeanings", codeMeanings);
    out.insert("warnings", QJsonArray::fromStringList(warnings));
    out.insert("seconds", qRound(seconds * 1000.0) / 1000.0);
    return out;
}

QString LineStats::summary() const
{
    QStringList codeTexts;
    for (auto it = codes.begin(); it != codes.end(); ++it)
        codeTexts << QStringLiteral("%1 (%2) x%3")
                         .arg(it.key())
                         .arg(resultMeaning(it.key()))
                         .arg(it.value());
    QString late;
    // A settle that discarded nothing is still reported; with both counts at zero the text stays
    // empty.
    if (lateBytes > 0 || settles > 0) {
        late = QStringLiteral(", %1 discarded, %2")
                   .arg(counted(lateBytes, "late byte", "late bytes"),
                        counted(settles, "settle", "settles"));
        if (noisySettles > 0)
            late += QStringLiteral(" (%1 on a line that did not go quiet)").arg(noisySettles);
    }
    // %7%8 has no separator because the late text brings its own leading comma.
    return QStringLiteral("%1 (%2/s), %3 good and %4 failed %5, %6, %7%8, codes %9")
        .arg(counted(exchanges, "exchange", "exchanges"))
        .arg(exchangesPerSecond(), 0, 'f', 1)
        .arg(goodReplies)
        .arg(failedReplies)
        .arg(QLatin1String(goodReplies + failedReplies == 1 ? "reply" : "replies"))
        .arg(counted(retries, "retry", "retries"), counted(drops, "drop", "drops"), late,
             codeTexts.isEmpty() ? QStringLiteral("none") : codeTexts.join(QStringLiteral(", ")));
}
