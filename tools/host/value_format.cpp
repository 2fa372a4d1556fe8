/*
 * Turns words and bits into display text and maps format names to enum values and back.
 * shownFormat settles which format applies; formatValues then sends single words to word() or
 * adjacent words to pair(), depending on ValueFormat::pairs(). Nothing here keeps state between
 * calls.
 */
#include "value_format.h"

#include <cstring>

namespace
{

struct FormatName {
    const char *name;
    WordFormat format;
};

// Serves both parseWordFormat and wordFormatName, so one entry keeps a name and its format in step
// in both directions.
const FormatName formatNames[] = {
    {"dec", WordFormat::Dec},     {"hex", WordFormat::Hex}, {"signed", WordFormat::Signed},
    {"bin", WordFormat::Bin},     {"u32", WordFormat::U32}, {"i32", WordFormat::I32},
    {"float", WordFormat::Float},
};

QString word(int value, WordFormat format)
{
    const quint16 w = static_cast<quint16>(value);
    switch (format) {
    case WordFormat::Hex:
        // Only the digits pass through toUpper(), so the prefix keeps its small x: 255 gives
        // 0x00FF.
        return QStringLiteral("0x") +
               QStringLiteral("%1").arg(w, 4, 16, QLatin1Char('0')).toUpper();
    case WordFormat::Signed:
        return QString::number(static_cast<qint16>(w));
    case WordFormat::Bin: {
        // Groups of four bits, so a bit's place can be read off.
        const QString digits = QStringLiteral("%1").arg(w, 16, 2, QLatin1Char('0'));
        return digits.mid(0, 4) + '_' + digits.mid(4, 4) + '_' + digits.mid(8, 4) + '_' +
               digits.mid(12, 4);
    }
    default:
        return QString::number(w);
    }
}

QString pair(int first, int second, const ValueFormat &format)
{
    // Narrowing to 16 bits first keeps a negative int's sign bits out of the other half. Words 1
    // and 2 give 131073 low-first and 65538 high-first.
    const quint32 a = static_cast<quint16>(first);
    const quint32 b = static_cast<quint16>(second);
    const quint32 v = format.order == WordOrder::LowFirst ? (b << 16 | a) : (a << 16 | b);
    switch (format.words) {
    case WordFormat::I32:
        return QString::number(static_cast<qint32>(v));
    case WordFormat::Float: {
        float f;
        static_assert(sizeof f == sizeof v, "float is 32 bits");
        // Copies the bit pattern; a cast would convert the number instead.
        std::memcpy(&f, &v, sizeof f);
        return QString::number(static_cast<double>(f), 'g', 7);
    }
    default:
        return QString::number(v);
    }
}

} // namespace

bool parseWordFormat(const QString &text, WordFormat *format)
{
    // The match is exact and case-sensitive; on failure *format keeps its old value.
    for (const FormatName &f : formatNames) {
        if (text == QLatin1String(f.name)) {
            *format = f.format;
            return true;
        }
    }
    return false;
}

bool parseWordOrder(const QString &text, WordOrder *order)
{
    if (text == QLatin1String("low-first"))
        *order = WordOrder::LowFirst;
    else if (text == QLatin1String("high-first"))
        *order = WordOrder::HighFirst;
    else
        return false;
    return true;
}

const char *wordFormatName(WordFormat format)
{
    for (const FormatName &f : formatNames) {
        if (f.format == format)
            return f.name;
    }
    return "dec";
}

const char *wordOrderName(WordOrder order)
{
    return order == WordOrder::LowFirst ? "low-first" : "high-first";
}

ValueFormat shownFormat(const ValueFormat *given, const ValueFormat &own, bool bits, int count)
{
    if (bits)
        return ValueFormat();
    // A 32-bit format given for a single word falls through to the variable's own.
    if (given && (!given->pairs() || count >= 2))
        return *given;
    return own;
}

QStringList formatValues(const QList<int> &values, bool bits, const ValueFormat &format)
{
    QStringList out;
    if (bits) {
        for (const int v : values)
            out << QString::number(v ? 1 : 0);
        return out;
    }
    if (!format.pairs()) {
        for (const int v : values)
            out << word(v, format.words);
        return out;
    }
    int i = 0;
    // Five words give two pairs, and the fifth is left for the branch below.
    for (; i + 1 < values.size(); i += 2)
        out << pair(values.at(i), values.at(i + 1), format);
    if (i < values.size())
        out << QStringLiteral("w%1").arg(static_cast<quint16>(values.at(i)));
    return out;
}
