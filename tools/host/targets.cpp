/*
 * Parses the text of a target: a configured variable by name, or AREA:ADDRESS, with an optional
 * count for reading or with values for writing. The three public parsers share parseRange(), which
 * fills in the target, and differ in what follows. Polling checks the reach of a range given by
 * address, a one-shot read also checks the whole bytes it is framed in, and a write first turns
 * its values into words or bits. Each returns false with a message in error, and the target may
 * then be partly filled and is not to be used.
 */
#include "targets.h"

#include "option_numbers.h"

#include <QtCore/QStringList>

#include <cmath>
#include <cstring>
#include <limits>

namespace
{

// Text without a colon is looked up as a variable, which brings its own station, count and format;
// text with a colon is a range at the configured station. For such a range the format, the
// variable flag and a count that is not given stay as they were, so the caller has to pass a fresh
// Target, not one used before. withCount allows the third part, the count.
bool parseRange(const QString &text, const HostConfig &config, bool withCount, Target *target,
                QString *error)
{
    target->station = config.comInfo.station;
    const QStringList parts = text.split(':');
    if (parts.size() == 1) {
        const VariableConfig *v = config.variable(text);
        if (!v) {
            *error = QStringLiteral("'%1' is neither a configured variable nor AREA:ADDRESS%2")
                         .arg(text, withCount ? QStringLiteral("[:COUNT]") : QString());
            return false;
        }
        target->name = v->name;
        target->area = v->area;
        target->address = v->address;
        target->station = v->station;
        target->count = v->count;
        target->format = v->format;
        target->variable = true;
        return true;
    }
    if (parts.size() > (withCount ? 3 : 2)) {
        *error = QStringLiteral("'%1': expected AREA:ADDRESS%2")
                     .arg(text, withCount ? QStringLiteral("[:COUNT]") : QString());
        return false;
    }
    if (!tool_options::parseWhole(parts.at(0), 0, 9, &target->area)) {
        *error = QStringLiteral("'%1': the area must be 0 to 9").arg(text);
        return false;
    }
    target->address = parts.at(1);
    // What counts as an address depends on the area, so the area has to be parsed first.
    if (!isAddressText(target->area, target->address)) {
        *error = QStringLiteral("'%1': '%2' is not an address of area %3")
                     .arg(text, target->address)
                     .arg(target->area);
        return false;
    }
    target->name = text;
    if (parts.size() == 3) {
        if (!tool_options::parseWhole(parts.at(2), 1, 4096, &target->count)) {
            *error = QStringLiteral("'%1': the count must be 1 to 4096").arg(text);
            return false;
        }
    }
    return true;
}

// Whether the range of an AREA:ADDRESS target lies in the image and in the
// line's reach in the configured mode.
bool reachable(const QString &text, const HostConfig &config, const Target &target, QString *error)
{
    QString field;
    QString why;
    if (checkReach(target.area, addressValue(target.area, target.address), target.count,
                   config.comInfo.relayMode != 0, &field, &why))
        return true;
    *error = QStringLiteral("'%1': %2").arg(text, why);
    return false;
}

// A value of a word (unsigned, signed as two's complement, or hex) or of a
// bit (0 or 1); -1 when it is neither.
int parseValue(const QString &text, bool bit)
{
    int value = -1;
    if (bit) {
        const QString t = text.trimmed();
        return t == QLatin1String("0") ? 0 : t == QLatin1String("1") ? 1 : -1;
    }
    if (!tool_options::parseWhole(text, -32768, 65535, &value))
        return -1;
    // The mask turns negative numbers into their two's complement word: -1 becomes 65535 and
    // -32768 becomes 32768. No good value is negative after it, which keeps -1 free to mean an
    // error.
    return value & 0xFFFF;
}

// A 32-bit value of the format as its two words in the format's order;
// false when the text is not such a value.
bool parseValue32(const QString &text, const ValueFormat &format, QList<int> *words)
{
    const QString t = text.trimmed();
    bool ok = false;
    quint32 v = 0;
    if (format.words == WordFormat::Float) {
        const double d = t.toDouble(&ok);
        if (!ok || !std::isfinite(d) || std::fabs(d) > std::numeric_limits<float>::max())
            return false;
        const float f = static_cast<float>(d);
        std::memcpy(&v, &f, sizeof v);
    } else if (t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
        const qulonglong u = t.mid(2).toULongLong(&ok, 16);
        // Ten characters are the prefix and eight digits, so a longer text is refused even when
        // its extra digits are zeros. The hex form gives the bits directly, so 0xFFFFFFFF is -1 as
        // an i32.
        if (!ok || t.size() > 10 || u > 0xFFFFFFFFull)
            return false;
        v = static_cast<quint32>(u);
    } else if (format.words == WordFormat::U32) {
        const qulonglong u = t.toULongLong(&ok, 10);
        if (!ok || t.startsWith('-') || t.startsWith('+') || u > 0xFFFFFFFFull)
            return false;
        v = static_cast<quint32>(u);
    } else {
        const qlonglong s = t.toLongLong(&ok, 10);
        if (!ok || t.startsWith('+') || s < std::numeric_limits<qint32>::min() ||
            s > std::numeric_limits<qint32>::max())
            return false;
        v = static_cast<quint32>(static_cast<qint32>(s));
    }
    // As a float, 1.0 has the bits 0x3F800000, so high is 16256 and low is 0; LowFirst appends 0
    // and then 16256. Words are appended only here, after all checks, so a refused text leaves the
    // list unchanged.
    const int low = static_cast<int>(v & 0xFFFF);
    const int high = static_cast<int>(v >> 16);
    if (format.order == WordOrder::LowFirst)
        *words << low << high;
    else
        *words << high << low;
    return true;
}

QString expected32(WordFormat format)
{
    switch (format) {
    case WordFormat::U32:
        return QStringLiteral("a u32 value (0..4294967295 or 0x0..0xFFFFFFFF)");
    case WordFormat::I32:
        return QStringLiteral("an i32 value (-2147483648..2147483647 or 0x0..0xFFFFFFFF)");
    default:
        return QStringLiteral("a float value (a finite number within the range of a float)");
    }
}

} // namespace

bool parsePollTarget(const QString &text, const HostConfig &config, Target *target, QString *error)
{
    target->text = text;
    if (!parseRange(text, config, true, target, error))
        return false;
    // Only a range given by address is checked for reach here; a configured variable passes as it
    // is.
    return target->variable || reachable(text, config, *target, error);
}

int oneShotLastUnit(int area, int address, int count)
{
    // Areas above 6 are counted in words, and a read covers just the words asked for.
    if (area > 6)
        return address + count - 1;
    // The driver frames a one-shot read of bits in whole bytes: from the byte
    // holding the first bit, (offset + count) / 8 + 1 of them, which is one
    // byte more than the bits need when they end on a byte boundary.
    const int offset = address % 8;
    const int bytes = (offset + count) / 8 + 1;
    // Bits 10 to 12 have offset 2 and need 5 / 8 + 1 = 1 byte, so the last bit is 15. Bits 0 to 7
    // have offset 0 and take 8 / 8 + 1 = 2 bytes, so the last bit is again 15.
    return address - offset + 8 * bytes - 1;
}

bool parseReadTarget(const QString &text, const HostConfig &config, Target *target, QString *error)
{
    if (!parsePollTarget(text, config, target, error))
        return false;
    const int address = addressValue(target->area, target->address);
    const int last = oneShotLastUnit(target->area, address, target->count);
    // For words the two ends are equal and the read is accepted. For bits they differ, because a
    // byte is added just when they would meet, so bit ranges go on to the check below, and so do
    // variables of bits, which parsePollTarget() let pass.
    if (last == address + target->count - 1)
        return true;
    // The bytes the read frames must lie in the image and the line's reach
    // too, or the driver fails the read on the line.
    const int first = address - address % 8;
    QString field;
    QString why;
    // Bits 13 to 15 are framed as bits 8 to 23, so 16 bits from 8 are checked instead of 3 from
    // 13.
    if (checkReach(target->area, first, last - first + 1, config.comInfo.relayMode != 0, &field,
                   &why))
        return true;
    *error = QStringLiteral("'%1': a one-shot read of bits is framed in whole bytes, from the byte "
                            "holding the first bit and one byte more when the bits end on a byte "
                            "boundary: %2 (poll reads it)")
                 .arg(text, why);
    return false;
}

bool parseWriteTarget(const QString &text, const HostConfig &config, Target *target, QString *error,
                      const ValueFormat *given)
{
    target->text = text;
    const int eq = text.indexOf('=');
    // This refuses a text without "=" (-1) and one with nothing before it (0).
    if (eq <= 0) {
        *error = QStringLiteral("'%1': expected NAME=VALUES or AREA:ADDRESS=VALUES").arg(text);
        return false;
    }
    // A count is not accepted here, as it follows from the number of values.
    if (!parseRange(text.left(eq), config, false, target, error))
        return false;
    // split() keeps empty parts, so "1,,2" gives three values and the empty one has to pass the
    // same parsing as the others.
    const QStringList values = text.mid(eq + 1).split(',');
    target->values.clear();
    // A format passed by the caller takes precedence over the variable's own.
    const ValueFormat format = given ? *given : target->format;
    if (format.pairs()) {
        const QString name = QLatin1String(wordFormatName(format.words));
        if (target->isBitArea()) {
            *error = QStringLiteral("'%1': %2 writes two words per value, and area %3 holds bits")
                         .arg(text, name)
                         .arg(target->area);
            return false;
        }
        // A variable of 3 words cannot be filled by whole 32-bit values, so it is refused however
        // many values are given.
        if (target->variable && target->count % 2 != 0) {
            *error = QStringLiteral("'%1': %2 writes two words per value, and variable \"%3\" "
                                    "has %4 word%5: nothing is written")
                         .arg(text, name, target->name)
                         .arg(target->count)
                         .arg(target->count == 1 ? QString() : QStringLiteral("s"));
            return false;
        }
        for (const QString &v : values) {
            if (!parseValue32(v, format, &target->values)) {
                *error =
                    QStringLiteral("'%1': '%2' is not %3").arg(text, v, expected32(format.words));
                return false;
            }
        }
    }
    // The list is empty for a 32-bit format, whose words have been appended above.
    for (const QString &v : format.pairs() ? QStringList() : values) {
        const int value = parseValue(v, target->isBitArea());
        if (value < 0) {
            *error =
                QStringLiteral("'%1': '%2' is not a %3")
                    .arg(text, v,
                         target->isBitArea() ? QStringLiteral("bit value (0 or 1)")
                                             : QStringLiteral("word value (0..65535, -32768..-1 or "
                                                              "0x0..0xFFFF)"));
            return false;
        }
        target->values.append(value);
    }
    // A named variable is written within its count, never past it into
    // memory that no variable names.
    if (target->variable && target->values.size() > target->count) {
        // The sizes compared are words or bits, not values as typed: three floats make 6 words,
        // too many for a variable of 4.
        const QString unit = target->isBitArea() ? QStringLiteral("bit") : QStringLiteral("word");
        // 32-bit values are counted as given, with the words they take.
        const QString given = format.pairs()
                                  ? QStringLiteral("%1 %2 values (%3 words)")
                                        .arg(values.size())
                                        .arg(QLatin1String(wordFormatName(format.words)))
                                        .arg(target->values.size())
                                  : QStringLiteral("%1 values").arg(target->values.size());
        *error = QStringLiteral("'%1': %2 for variable \"%3\" of %4 %5%6: nothing is "
                                "written (AREA:ADDRESS=VALUES writes past a variable)")
                     .arg(text, given)
                     .arg(target->name)
                     .arg(target->count)
                     .arg(unit, target->count == 1 ? QString() : QStringLiteral("s"));
        return false;
    }
    // The count becomes what is really written: a variable of 10 words given 2 word values is
    // written in its first 2 only. This has to come before reachable(), which checks the range by
    // this count.
    target->count = target->values.size();
    return target->variable || reachable(text.left(eq), config, *target, error);
}
