#include "targets.h"

#include <QtCore/QStringList>

namespace
{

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
        target->variable = true;
        return true;
    }
    if (parts.size() > (withCount ? 3 : 2)) {
        *error = QStringLiteral("'%1': expected AREA:ADDRESS%2")
                     .arg(text, withCount ? QStringLiteral("[:COUNT]") : QString());
        return false;
    }
    bool ok = false;
    target->area = parts.at(0).toInt(&ok);
    if (!ok || target->area < 0 || target->area > 9) {
        *error = QStringLiteral("'%1': the area must be 0 to 9").arg(text);
        return false;
    }
    target->address = parts.at(1);
    if (!isAddressText(target->area, target->address)) {
        *error = QStringLiteral("'%1': '%2' is not an address of area %3")
                     .arg(text, target->address)
                     .arg(target->area);
        return false;
    }
    target->name = text;
    if (parts.size() == 3) {
        target->count = parts.at(2).toInt(&ok);
        if (!ok || target->count < 1 || target->count > 4096) {
            *error = QStringLiteral("'%1': the count must be 1 to 4096").arg(text);
            return false;
        }
    }
    return true;
}

} // namespace

bool parseReadTarget(const QString &text, const HostConfig &config, Target *target, QString *error)
{
    target->text = text;
    return parseRange(text, config, true, target, error);
}

bool parseWriteTarget(const QString &text, const HostConfig &config, Target *target, QString *error)
{
    target->text = text;
    const int eq = text.indexOf('=');
    if (eq <= 0) {
        *error = QStringLiteral("'%1': expected NAME=VALUES or AREA:ADDRESS=VALUES").arg(text);
        return false;
    }
    if (!parseRange(text.left(eq), config, false, target, error))
        return false;
    const QStringList values = text.mid(eq + 1).split(',');
    target->values.clear();
    for (const QString &v : values) {
        bool ok = false;
        const int value = v.trimmed().toInt(&ok, 0);
        const bool fits =
            target->isBitArea() ? (value == 0 || value == 1) : (value >= -32768 && value <= 65535);
        if (!ok || !fits) {
            *error = QStringLiteral("'%1': '%2' is not a %3")
                         .arg(text, v,
                              target->isBitArea() ? QStringLiteral("bit value (0 or 1)")
                                                  : QStringLiteral("word value (0..65535)"));
            return false;
        }
        target->values.append(value & 0xFFFF);
    }
    target->count = target->values.size();
    return true;
}
