// The one address notation of the tools: how the host's targets and
// configuration, and the simulator's options and values file, write a bit or
// a word of an area.
//
//   areas 0..4  the word in decimal, then the bit as one hex digit:
//               "20" is bit 32 (word 2, bit 0), "14" is bit 20, "12A" bit 202;
//               a single hex digit is a bit of word 0 ("3" is bit 3)
//   areas 5..9  a decimal number: bits in 5 and 6, words in 7..9
//
// The plain number (bit or word) is what frames, memory and the area table
// count in; tools print it beside the text where the two differ.
#ifndef TARVIK_TOOLS_ADDRESS_TEXT_H
#define TARVIK_TOOLS_ADDRESS_TEXT_H

#include "area_reach.h"

#include <QtCore/QString>

namespace tool_options
{

// Whether areas of this number write an address as word and hex bit digit.
inline bool wordAndBitArea(int area)
{
    return area >= 0 && area <= 4;
}

// Whether text is an address in the notation of area.
bool isAddressText(int area, const QString &text);

// The bit or word number the address text names, or -1 when text is not an
// address of area.
int addressValue(int area, const QString &text);

// The address as the tools write it, with the plain bit number beside it
// where the two differ: "20 (bit 32)" in area 0, "3" in area 0, "10" in 7.
QString addressWithNumber(int area, int address);

// What an address of area looks like, for messages: "a decimal word and one
// hex digit of bit, e.g. \"12A\" (bit 202)" or "a decimal number".
QString addressFormText(int area);

} // namespace tool_options

#endif
