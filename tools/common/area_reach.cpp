#include "area_reach.h"

#include "link/link_reach.h"
#include "lists/area_limits.h"

#include <algorithm>

namespace tool_options
{

AreaReach areaReach(int area)
{
    AreaReach r;
    r.area = area;
    if (area < 0 || area > 9)
        return r;
    r.bits = lists::isBitArea(area);
    r.imageLast = lists::areaUnits(area) - 1;
    r.linkLast = std::min(r.imageLast, link_reach::lastLinkAddress(area));
    // A relay frame's address field has four bytes and its count two: it
    // names any address of the image, and a block of any size a host cuts.
    r.relayLast = r.imageLast;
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
