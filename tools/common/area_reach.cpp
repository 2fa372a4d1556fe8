#include "area_reach.h"

#include "areas/area_table.h"

namespace tool_options
{

AreaReach areaReach(int area)
{
    AreaReach r;
    r.area = area;
    if (!areas::isArea(area))
        return r;
    r.bits = areas::isBitArea(area);
    r.imageLast = areas::areaUnits(area) - 1;
    r.linkLast = areas::linkLast(area);
    r.relayLast = areas::relayLast(area);
    return r;
}

QString addressText(int area, int address)
{
    if (area >= 0 && area <= 4)
        return QString::number(address / 16) + QString::number(address % 16, 16).toUpper();
    return QString::number(address);
}

QString rangeText(int area, int first, int last)
{
    const AreaReach r = areaReach(area);
    QString text = QStringLiteral("%1 %2..%3").arg(r.unit()).arg(first).arg(last);
    if (area >= 0 && area <= 4)
        text += QStringLiteral(" (\"%1\"..\"%2\")")
                    .arg(addressText(area, first), addressText(area, last));
    return text;
}

} // namespace tool_options
