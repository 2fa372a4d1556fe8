/*
 * Builds the tables that turn pairs of hexadecimal characters into bytes, and switches the decoder
 * pointers where NEON is a run-time choice.
 */
#include "image/payload_digits.h"

#include "link/checksums.h"

namespace payload
{

DigitTable::DigitTable()
{
    for (int c = 0; c < 256; ++c)
        value[c] = quint8(checksums::asciiToDigit(c) & 0xF);
}

// Defined after digits, in the same file: built from it at load.
const DigitTable digits;

PairTable::PairTable()
{
    for (int first = 0; first < 256; ++first) {
        for (int second = 0; second < 256; ++second) {
            const char text[2] = {char(first), char(second)};
            quint16 index;
            // Same load as in byteAt, so table and lookup agree in either byte order:
            // little-endian, "1A" has index 0x4131 and value 0x1A.
            std::memcpy(&index, text, sizeof index);
            value[index] = byteAtPlain(text);
        }
    }
}

const PairTable pairs;

#ifdef TARVIK_NEON_CHOICE
// A constant initialiser: the pointer is set before any constructor at load runs, so it is never
// null.
void (*decodeBytesChosen)(const char *, quint8 *, qint64) = decodeBytesByPairs;
void (*decodeWordsChosen)(const char *, quint16 *, qint64) = decodeWordsByPairs;
#endif

void choosePaths(wide_paths::Choice choice)
{
#ifdef TARVIK_NEON_CHOICE
    const bool neon = choice == wide_paths::Choice::Widest && wide_paths::neonPresent();
    decodeBytesChosen = neon ? decodeBytesNeon : decodeBytesByPairs;
    decodeWordsChosen = neon ? decodeWordsNeon : decodeWordsByPairs;
#else
    Q_UNUSED(choice);
#endif
}

namespace
{

// The choice made when the library is loaded.
[[maybe_unused]] const bool chosenAtLoad = (choosePaths(wide_paths::Choice::Widest), true);

} // namespace

} // namespace payload
