/*
 * Turns the raw doubles of a figure into a verdict, table texts and a JSON object. NaN means "no
 * number" throughout: ratio() passes it on, met() reports it as Missing, the texts show a dash or
 * "missing", and the JSON holds null. Nothing is cached, so each text is worked out from the
 * current fields. metText() and toJson() both take the verdict from met(), which keeps table and
 * JSON in agreement.
 */
#include "report/figure.h"

#include <QtCore/QJsonArray>
#include <QtCore/QStringList>

#include <cmath>

namespace
{

// For plain numbers without a unit: 0.001 gives "1.00e-03", 0.02 gives "0.02" and 1234.6 gives
// "1235". Zero is kept out of the exponent form by its own test.
QString number(double v)
{
    const double a = std::fabs(v);
    if (a != 0.0 && (a < 0.01 || a >= 1e7))
        return QString::number(v, 'e', 2);
    if (a >= 1000)
        return QString::number(qRound64(v));
    return QString::number(v, 'g', 3);
}

QString scaled(double v, const char *const units[], const double steps[], int n)
{
    int i = 0;
    while (i + 1 < n && std::fabs(v) >= steps[i + 1])
        ++i;
    return QStringLiteral("%1 %2").arg(QString::number(v / steps[i], 'g', 3),
                                       QLatin1String(units[i]));
}

QString unitName(Unit u)
{
    switch (u) {
    case Unit::Nanoseconds:
        return QStringLiteral("ns");
    case Unit::PerSecond:
        return QStringLiteral("1/s");
    case Unit::Count:
        return QStringLiteral("count");
    }
    return QString();
}

// JSON has no NaN, so a number that is not there is written as null.
QJsonValue orNull(double v)
{
    return std::isnan(v) ? QJsonValue() : QJsonValue(v);
}

} // namespace

QString formatValue(double v, Unit unit)
{
    if (std::isnan(v))
        return QStringLiteral("-");
    switch (unit) {
    case Unit::Nanoseconds: {
        static const char *const units[] = {"ns", "us", "ms", "s"};
        static const double steps[] = {1, 1e3, 1e6, 1e9};
        return scaled(v, units, steps, 4);
    }
    case Unit::PerSecond: {
        static const char *const units[] = {"/s", "k/s", "M/s"};
        static const double steps[] = {1, 1e3, 1e6};
        return scaled(v, units, steps, 3);
    }
    case Unit::Count:
        return number(v);
    }
    return number(v);
}

// A zero reference gives kNone and not infinity, so a figure whose reference is 0 has to put its
// bound on the value.
double Figure::ratio() const
{
    if (std::isnan(value) || std::isnan(reference) || reference == 0.0)
        return kNone;
    return value / reference;
}

// The order of the tests matters: a figure without a value is Missing even when it has no checks.
// All checks must hold, and the first one that fails or has no number decides.
Figure::Met Figure::met() const
{
    if (std::isnan(value))
        return Met::Missing;
    if (checks.isEmpty())
        return Met::Info;
    for (const Check &c : checks) {
        const double v = c.of == Check::Value ? value : ratio();
        if (std::isnan(v))
            return Met::Missing;
        // Bounds are inclusive: a ratio of exactly 0.5 meets "at least 0.5".
        if (c.atMost ? !(v <= c.bound) : !(v >= c.bound))
            return Met::No;
    }
    return Met::Yes;
}

// A bound on the value is printed in the figure's unit, one on the ratio as a bare number. Checks
// of ratio 0.001 and value 1000 ns read "ratio <= 1.00e-03, value <= 1 us".
QString Figure::targetText() const
{
    QStringList parts;
    for (const Check &c : checks) {
        const QString bound = c.of == Check::Value ? formatValue(c.bound, unit) : number(c.bound);
        parts << QStringLiteral("%1 %2 %3")
                     .arg(c.of == Check::Value ? QStringLiteral("value") : QStringLiteral("ratio"),
                          c.atMost ? QStringLiteral("<=") : QStringLiteral(">="), bound);
    }
    return parts.isEmpty() ? QStringLiteral("-") : parts.join(QStringLiteral(", "));
}

QString Figure::valueText() const
{
    return std::isnan(value) ? QStringLiteral("missing") : formatValue(value, unit);
}

QString Figure::referenceText() const
{
    if (std::isnan(reference))
        return referenceName.isEmpty() ? QStringLiteral("-")
                                       : referenceName + QStringLiteral(": -");
    const QString v = formatValue(reference, referenceUnit);
    return referenceName.isEmpty() ? v : QStringLiteral("%1 (%2)").arg(v, referenceName);
}

QString Figure::ratioText() const
{
    const double r = ratio();
    return std::isnan(r) ? QStringLiteral("-") : number(r);
}

QString Figure::metText() const
{
    switch (met()) {
    case Met::Yes:
        return QStringLiteral("yes");
    case Met::No:
        return QStringLiteral("NO");
    case Met::Info:
        return QStringLiteral("info");
    case Met::Missing:
        return QStringLiteral("missing");
    }
    return QString();
}

QJsonObject Figure::toJson() const
{
    QJsonObject o;
    o.insert(QStringLiteral("id"), id);
    o.insert(QStringLiteral("group"), group);
    o.insert(QStringLiteral("figure"), name);
    o.insert(QStringLiteral("value"), orNull(value));
    o.insert(QStringLiteral("unit"), unitName(unit));
    o.insert(QStringLiteral("reference"), orNull(reference));
    o.insert(QStringLiteral("referenceUnit"), unitName(referenceUnit));
    o.insert(QStringLiteral("referenceIs"), referenceName);
    o.insert(QStringLiteral("ratio"), orNull(ratio()));
    o.insert(QStringLiteral("target"), targetText());
    const Met m = met();
    // Info and Missing both become null here; "status" tells them apart.
    o.insert(QStringLiteral("met"), m == Met::Yes  ? QJsonValue(true)
                                    : m == Met::No ? QJsonValue(false)
                                                   : QJsonValue());
    o.insert(QStringLiteral("status"), metText());
    if (!missing.isEmpty())
        o.insert(QStringLiteral("missing"), missing);
    if (!note.isEmpty())
        o.insert(QStringLiteral("note"), note);
    return o;
}
