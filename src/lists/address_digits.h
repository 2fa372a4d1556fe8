// The address of a screen variable's text, read straight from its characters
// for the texts screens write nearly always.
//
// StringAddressToInt takes its text by value and converts it through the
// locale-aware QString::toInt: for a read list of thousands of items that
// copy (two atomic reference count changes on text that is not yet in the
// cache) and the conversion are a third of the build. plainAddress reads the
// characters through a reference and gives exactly what StringAddressToInt
// gives, for the texts it takes; every other text is left to
// StringAddressToInt.
#ifndef TARVIK_LISTS_ADDRESS_DIGITS_H
#define TARVIK_LISTS_ADDRESS_DIGITS_H

#include "tarvik_internal.h"

#include <QtCore/QString>

namespace lists
{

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

// The address StringAddressToInt gives for the text: negative when the text
// is not valid.
inline int addressOf(int areaType, const QString &text)
{
    int address;
    if (plainAddress(areaType, text, &address))
        return address;
    return StringAddressToInt(areaType, text);
}

} // namespace lists

#endif
