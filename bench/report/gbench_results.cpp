/*
 * Groups the repetitions in Google Benchmark JSON by run name and answers queries from those
 * groups. load() fills runs_ and order_, and the const queries read them after find() has turned
 * the caller's short name into a stored one. An unknown run resolves to an empty name, which ends
 * as NaN or an empty string rather than a failure. Repetitions flagged error_occurred stay stored
 * for error() but are left out of both medians.
 */
#include "report/gbench_results.h"

#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QRegularExpression>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace
{

double nsPerUnit(const QString &unit)
{
    if (unit == QLatin1String("us"))
        return 1e3;
    if (unit == QLatin1String("ms"))
        return 1e6;
    if (unit == QLatin1String("s"))
        return 1e9;
    // Nanoseconds, and also a missing or unknown unit.
    return 1.0;
}

} // namespace

bool GbenchResults::load(const QString &path, QString *error)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("%1: %2").arg(path, f.errorString());
        return false;
    }
    // Aggregates over repetitions can be nan or inf (the spread of a counter
    // that is always 0), which JSON has no words for; they become null.
    static const QRegularExpression notANumber(QStringLiteral(R"((:\s*)-?(nan|inf)\b)"),
                                               QRegularExpression::CaseInsensitiveOption);
    // Must happen before parsing, since one bare nan would make the whole document invalid. The
    // captured colon and blanks are put back: ": -nan" becomes ": null".
    const QString text =
        QString::fromUtf8(f.readAll()).replace(notANumber, QStringLiteral("\\1null"));
    QJsonParseError parseError{};
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &parseError);
    if (!doc.isObject()) {
        *error =
            QStringLiteral("%1: not a benchmark result (%2)").arg(path, parseError.errorString());
        return false;
    }
    for (const QJsonValue &v : doc.object().value(QLatin1String("benchmarks")).toArray()) {
        const QJsonObject b = v.toObject();
        // Aggregate rows would otherwise be counted as further repetitions of their run.
        if (b.value(QLatin1String("run_type")).toString() == QLatin1String("aggregate"))
            continue;
        const QString name =
            b.value(QLatin1String("run_name")).toString(b.value(QLatin1String("name")).toString());
        // Has to precede runs_[name], which creates the key. order_ keeps file order, which QHash
        // does not.
        if (!runs_.contains(name))
            order_.append(name);
        runs_[name].append(b);
    }
    return true;
}

QString GbenchResults::find(const QString &run) const
{
    if (runs_.contains(run))
        return run;
    for (const QString &name : order_) {
        // The slash keeps "BM_X/1000" from matching "BM_X/10000/merged:0".
        if (name.startsWith(run + QLatin1Char('/')))
            return name;
    }
    return QString();
}

bool GbenchResults::has(const QString &run) const
{
    return !find(run).isEmpty();
}

QString GbenchResults::error(const QString &run) const
{
    const QString name = find(run);
    if (name.isEmpty())
        return QString();
    // One failed repetition is enough to report an error, even if others give a median.
    for (const QJsonObject &b : runs_.value(name)) {
        if (b.value(QLatin1String("error_occurred")).toBool())
            return b.value(QLatin1String("error_message")).toString(QStringLiteral("failed"));
    }
    return QString();
}

double GbenchResults::median(const QString &run, const QString &field, double scale) const
{
    const QString name = find(run);
    std::vector<double> values;
    for (const QJsonObject &b : runs_.value(name)) {
        if (b.value(QLatin1String("error_occurred")).toBool())
            continue;
        const QJsonValue v = b.value(field);
        if (!v.isDouble())
            continue;
        // A scale of 0 selects the repetition's own time_unit: 1.5 with "us" gives 1500.
        const double unit =
            scale > 0 ? scale : nsPerUnit(b.value(QLatin1String("time_unit")).toString());
        values.push_back(v.toDouble() * unit);
    }
    if (values.empty())
        return std::numeric_limits<double>::quiet_NaN();
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    // Three values take index 1; four take the mean of indices 1 and 2.
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
}

double GbenchResults::counterAtMedianOf(const QString &run, const QString &by,
                                        const QString &name) const
{
    std::vector<std::pair<double, double>> values; // (by, name) of each repetition
    for (const QJsonObject &b : runs_.value(find(run))) {
        if (b.value(QLatin1String("error_occurred")).toBool())
            continue;
        const QJsonValue key = b.value(by);
        const QJsonValue v = b.value(name);
        if (key.isDouble() && v.isDouble())
            values.emplace_back(key.toDouble(), v.toDouble());
    }
    if (values.empty())
        return std::numeric_limits<double>::quiet_NaN();
    std::sort(values.begin(), values.end());
    // Pairs sort by their first member, so the counter travels with its key. Four pairs give index
    // 1, five give index 2; nothing is averaged.
    return values[(values.size() - 1) / 2].second;
}

double GbenchResults::timeNs(const QString &run) const
{
    return median(run, QStringLiteral("real_time"), 0.0);
}

double GbenchResults::counter(const QString &run, const QString &name) const
{
    // Scale 1 keeps time_unit from being applied to a counter.
    return median(run, name, 1.0);
}
