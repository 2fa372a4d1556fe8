// Decoding of reply payload text: two hexadecimal characters per byte, the
// more significant first.
#ifndef TARVIK_IMAGE_PAYLOAD_DIGITS_H
#define TARVIK_IMAGE_PAYLOAD_DIGITS_H

#include "link/wide_paths.h"

#include <QtCore/QtGlobal>

#include <cstring>

#if defined(__x86_64__) && defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace payload
{

// Low four bits of the digit value (checksums::asciiToDigit, the one
// ASCIIToDigital gives) of every byte value, computed once at
// load.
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

// The byte written as the two characters at p, one digit at a time: the
// plain decoding, which the pair table below must match.
inline quint8 byteAtPlain(const char *p)
{
    return quint8(digit(p[0]) << 4 | digit(p[1]));
}

// The byte of every pair of characters, indexed by the two characters as
// one 16-bit load from memory (in the target's byte order), computed once
// at load from the digit table. A 32-word reply decodes 64 pairs: one load
// and one lookup each, where the plain way takes two lookups, a shift and
// an or. 64 KiB, of which a reply's digits touch a few cache lines.
struct PairTable {
    PairTable();
    quint8 value[65536];
};
extern const PairTable pairs;

// The byte written as the two characters at p.
inline quint8 byteAt(const char *p)
{
    quint16 index;
    std::memcpy(&index, p, sizeof index);
    return pairs.value[index];
}

// The n bytes written at text as two characters each, one pair at a time:
// the portable path, on any target.
inline void decodeBytesByPairs(const char *text, quint8 *out, qint64 n)
{
    for (qint64 i = 0; i < n; ++i, text += 2)
        out[i] = byteAt(text);
}

// The n words written at text as four characters each, the low byte first,
// one pair at a time: out[i] = byteAt(text + 4i) | byteAt(text + 4i + 2) << 8.
inline void decodeWordsByPairs(const char *text, quint16 *out, qint64 n)
{
    for (qint64 i = 0; i < n; ++i, text += 4)
        out[i] = quint16(byteAt(text) | byteAt(text + 2) << 8);
}

#if defined(__x86_64__) && defined(__SSE2__)
// x86-64: 32 characters to 16 bytes a step. Each character's digit is
// computed as the digit table holds it, every byte value taken unsigned:
// t = c - '0', saturating at 0, is the digit from '0' to '?' and 0 below
// '0'; '@' gives 16, whose low four bits are 0; from 'A' up the digit is
// the low four bits of c - 0x37, that is of t - 7.
inline __m128i digitsOf16(__m128i c)
{
    const __m128i t = _mm_subs_epu8(c, _mm_set1_epi8(0x30));
    const __m128i fromA = _mm_cmpeq_epi8(_mm_max_epu8(t, _mm_set1_epi8(0x11)), t);
    const __m128i digit = _mm_sub_epi8(t, _mm_and_si128(fromA, _mm_set1_epi8(7)));
    return _mm_and_si128(digit, _mm_set1_epi8(0x0F));
}

// Sixteen characters to eight bytes, in the low half of the 16-bit lanes:
// the first character of a pair is its more significant digit.
inline __m128i pairsOf16(const char *text)
{
    const __m128i d = digitsOf16(_mm_loadu_si128(reinterpret_cast<const __m128i *>(text)));
    return _mm_or_si128(_mm_and_si128(_mm_slli_epi16(d, 4), _mm_set1_epi16(0x00FF)),
                        _mm_srli_epi16(d, 8));
}

inline void decodeBytesVector(const char *text, quint8 *out, qint64 n)
{
    qint64 i = 0;
    for (; n - i >= 16; i += 16)
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + i),
                         _mm_packus_epi16(pairsOf16(text + 2 * i), pairsOf16(text + 2 * i + 16)));
    decodeBytesByPairs(text + 2 * i, out + i, n - i);
}

// x86 is little-endian: the bytes of words, low byte first, are the words.
inline void decodeWordsVector(const char *text, quint16 *out, qint64 n)
{
    qint64 i = 0;
    for (; n - i >= 8; i += 8)
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + i),
                         _mm_packus_epi16(pairsOf16(text + 4 * i), pairsOf16(text + 4 * i + 16)));
    decodeWordsByPairs(text + 4 * i, out + i, n - i);
}
#define TARVIK_PAYLOAD_VECTOR_DECODE 1
#elif defined(TARVIK_NEON_CHOICE)
// 32-bit ARM with NEON: 32 characters to 16 bytes a step, the characters of
// each pair split into two vectors by one load (vld2), each character's
// digit computed as on x86-64 (t = c - '0' saturating, less 7 when t is 17
// or more) and the pair joined by one shift-and-insert, which keeps the low
// four bits of the second digit and puts the first one's above them. The
// rest one pair at a time.
void decodeBytesNeon(const char *text, quint8 *out, qint64 n);
// 32-bit ARM is little-endian here: the bytes of words, low byte first, are
// the words.
void decodeWordsNeon(const char *text, quint16 *out, qint64 n);

// The decoders chosen at load: the NEON ones or the pair table's.
extern void (*decodeBytesChosen)(const char *, quint8 *, qint64) Q_DECL_HIDDEN;
extern void (*decodeWordsChosen)(const char *, quint16 *, qint64) Q_DECL_HIDDEN;
#endif

// Sets the image layer's choices of decoder (wide_paths.h): to the widest
// when the library is loaded. Nothing to choose where the decoder is chosen
// when compiling. Not for use while another thread stores replies.
void choosePaths(wide_paths::Choice choice);

// The decoding the reply store uses, by the widest path the target has.
inline void decodeBytes(const char *text, quint8 *out, qint64 n)
{
#ifdef TARVIK_PAYLOAD_VECTOR_DECODE
    decodeBytesVector(text, out, n);
#elif defined(TARVIK_NEON_CHOICE)
    decodeBytesChosen(text, out, n);
#else
    decodeBytesByPairs(text, out, n);
#endif
}

inline void decodeWords(const char *text, quint16 *out, qint64 n)
{
#ifdef TARVIK_PAYLOAD_VECTOR_DECODE
    decodeWordsVector(text, out, n);
#elif defined(TARVIK_NEON_CHOICE)
    decodeWordsChosen(text, out, n);
#else
    decodeWordsByPairs(text, out, n);
#endif
}

} // namespace payload

#endif
