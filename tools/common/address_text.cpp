#include "address_text.h"

#include "area_reach.h"

namespace tool_options
{

bool isAddressText(int area, const QString &text)
{
    if (text.isEmpty() || text.size() > 9)
        return false;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        const bool last = i == text.size() - 1;
        const bool digit = c >= QLatin1Char('0') && c <= QLatin1Char('9');
        const bool hex = digit || QStringLiteral("abcdefABCDEF").contains(c);
        if (!(digit || (wordAndBitArea(area) && last && hex)))
            return false;
    }
    return true;
}

int addressValue(int area, const QString &text)
{
    if (!isAddressText(area, text))
        return -1;
    if (!wordAndBitArea(area))
        return text.toInt();
    const int bit = text.right(1).toInt(nullptr, 16);
    return text.size() == 1 ? bit : text.left(text.size() - 1).toInt() * 16 + bit;
}

QString addressWithNumber(int area, int address)
{
    const QString text = addressText(area, address);
    if (!wordAndBitArea(area) || address < 0 || text == QString::number(address))
        return text;
    return QStringLiteral("%1 (bit %2)").arg(text).arg(address);
}

QString addressFormText(int area)
{
    return wordAndBitArea(area)
               ? QStringLiteral("a decimal word and one hex digit of bit, e.g. \"12A\" (bit 202)")
               : QStringLiteral("a decimal number");
}

} // namespace tool_options
