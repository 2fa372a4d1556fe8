// Decoding of reply payload text: two hexadecimal characters per byte, the
// more significant first.
#ifndef TARVIK_IMAGE_PAYLOAD_DIGITS_H
#define TARVIK_IMAGE_PAYLOAD_DIGITS_H

#include <QtCore/QtGlobal>

namespace payload
{

// Low four bits of ASCIIToDigital for every byte value, computed once at
// load: a reply of 32 words decodes 128 characters, so the store looks them
// up instead of calling the codec for each.
struct DigitTable {
    DigitTable();
    quint8 value[256];
};
extern const DigitTable digits;

// Low four bits of a character's digit value. Characters are taken as
// unsigned bytes, as they arrive on the line.
inline int digit(char c)
{
    return digits.value[quint8(c)];
}

// The byte written as the two characters at p.
inline quint8 byteAt(const char *p)
{
    return quint8(digit(p[0]) << 4 | digit(p[1]));
}

} // namespace payload

#endif
