// The address of a screen variable's text.
//
// Areas 0 to 4 name a word in decimal followed by one hexadecimal digit for
// the bit within that word ("12A" is word 12, bit 10, so bit 202); every other
// area takes a plain decimal number.
//
// convertedAddress converts any text as the exported StringAddressToInt does
// (core's StringAddressToInt is a wrapper over it), through the locale-aware
// QString::toInt: for a read list of thousands of items that conversion is a
// third of the build. plainAddress reads the characters straight for the texts
// screens write nearly always and gives exactly what convertedAddress gives,
// for the texts it takes; addressOf leaves every other text to
// convertedAddress.
#ifndef TARVIK_LISTS_ADDRESS_DIGITS_H
#define TARVIK_LISTS_ADDRESS_DIGITS_H

#include <QtCore/QString>

namespace lists
{

// The address of the text in the area: negative when the text is not valid
// (empty in areas 0 to 4, or a bit address beyond the int range). Conversion
// as QString::toInt converts: a text toInt refuses counts as 0.
int convertedAddress(int areaType, const QString &text);

// Areas 0..4: one to eight decimal digits for the word followed by one
// hexadecimal digit for the bit, or a lone hexadecimal digit; every other
// area: one to nine decimal digits. No sign, blank or other character. The
// bounds keep every result below 2^31, so nothing can overflow.
inline bool plainAddress(int areaType, const QString &text, int *address)
{
    const int n = text.size();
    const QChar *c = text.constData();
    const bool bitWord = areaType >= 0 && areaType <= 4;
    const int digits = bitWord ? n - 1 : n;
    if (n == 0 || digits > (bitWord ? 8 : 9))
        return false;
    int value = 0;
    for (int i = 0; i < digits; ++i) {
        const ushort u = c[i].unicode();
        if (u < '0' || u > '9')
            return false;
        value = 10 * value + (u - '0');
    }
    if (!bitWord) {
        *address = value;
        return true;
    }
    const ushort u = c[n - 1].unicode();
    int bit;
    if (u >= '0' && u <= '9')
        bit = u - '0';
    else if (u >= 'a' && u <= 'f')
        bit = u - 'a' + 10;
    else if (u >= 'A' && u <= 'F')
        bit = u - 'A' + 10;
    else
        return false;
    *address = 16 * value + bit;
    return true;
}

// The address convertedAddress gives for the text: negative when the text is
// not valid.
inline int addressOf(int areaType, const QString &text)
{
    int address;
    if (plainAddress(areaType, text, &address))
        return address;
    return convertedAddress(areaType, text);
}

} // namespace lists

#endif
