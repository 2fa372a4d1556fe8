/*
 * Each parser matches the trimmed text against an anchored pattern first, so the pattern decides
 * which spellings count and Qt's conversion only has to catch overflow. The int form of parseWhole
 * goes through the qint64 form. A parser writes its output only on success, so a caller's preset
 * value survives a refusal.
 */
#include "option_numbers.h"

#include <QtCore/QRegularExpression>

#include <cmath>

namespace tool_options
{

bool parseWhole(const QString &text, qint64 low, qint64 high, qint64 *value)
{
    static const QRegularExpression decimal(QStringLiteral("^[+-]?[0-9]+$"));
    // No sign is allowed before 0x: "-0x10" matches neither pattern and is refused.
    static const QRegularExpression hex(QStringLiteral("^0[xX][0-9a-fA-F]+$"));
    const QString t = text.trimmed();
    bool ok = false;
    qint64 parsed = 0;
    if (decimal.match(t).hasMatch())
        parsed = t.toLongLong(&ok, 10);
    else if (hex.match(t).hasMatch())
        parsed = t.mid(2).toLongLong(&ok, 16);
    // ok is still false when neither pattern matched, and toLongLong clears it on overflow, as for
    // "9223372036854775808".
    if (!ok || parsed < low || parsed > high)
        return false;
    *value = parsed;
    return true;
}

bool parseWhole(const QString &text, int low, int high, int *value)
{
    qint64 parsed = 0;
    // Both bounds are ints, so a value that passes fits the narrowing below.
    if (!parseWhole(text, qint64(low), qint64(high), &parsed))
        return false;
    *value = int(parsed);
    return true;
}

bool parseReal(const QString &text, double low, double high, double *value)
{
    // Only the plain decimal forms: QString::toDouble also takes "nan" and
    // "inf", which no option of the tools means.
    static const QRegularExpression real(
        QStringLiteral("^[+-]?([0-9]+\\.?[0-9]*|\\.[0-9]+)([eE][+-]?[0-9]+)?$"));
    const QString t = text.trimmed();
    if (!real.match(t).hasMatch())
        return false;
    bool ok = false;
    const double parsed = t.toDouble(&ok);
    if (!ok || !std::isfinite(parsed) || parsed < low || parsed > high)
        return false;
    *value = parsed;
    return true;
}

bool wholeJsonNumber(double number, qint64 low, qint64 high)
{
    return std::isfinite(number) && number >= double(low) && number <= double(high) &&
           number == std::floor(number);
}

QString wholeRangeText(qint64 low, qint64 high)
{
    return QStringLiteral("a whole number from %1 to %2").arg(low).arg(high);
}

QString realRangeText(double low, double high)
{
    return QStringLiteral("a number from %1 to %2").arg(low).arg(high);
}

} // namespace tool_options
