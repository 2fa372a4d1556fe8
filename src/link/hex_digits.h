// Whether a run of characters is all hexadecimal digits ('0'..'9', 'A'..'F'
// and 'a'..'f'; every other byte value, the high ones included, is not): the
// check a relay read's payload passes before its reply is taken. A relay
// read of 10,000 words has 40,000 payload characters, which one at a time
// cost most of judging its reply, so the check has wide paths beside the
// plain one (wide_paths.h).
#ifndef TARVIK_LINK_HEX_DIGITS_H
#define TARVIK_LINK_HEX_DIGITS_H

#include "link/wide_paths.h"

#include <QtCore/QtGlobal>

#if defined(__x86_64__) && defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace hex_digits
{

constexpr bool isHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// 1 for every byte value that isHexDigit refuses, made from it when the
// library is compiled.
struct NotHexTable {
    constexpr NotHexTable() : value()
    {
        for (int c = 0; c < 256; ++c)
            value[c] = isHexDigit(char(c)) ? 0 : 1;
    }
    quint8 value[256];
};
inline constexpr NotHexTable kNotHex{};

// Whether the n characters at text are all hexadecimal digits, one
// character at a time through the table: the plain way, on any target,
// which the wide ones must match.
inline bool allHexDigitsPlain(const char *text, int n)
{
    const auto *p = reinterpret_cast<const unsigned char *>(text);
    unsigned bad = 0;
    for (int i = 0; i < n; ++i)
        bad |= kNotHex.value[p[i]];
    return bad == 0;
}

#if defined(__x86_64__) && defined(__SSE2__)
// x86-64: sixteen characters a step, the rest through the table. Taking
// every byte unsigned, c is a digit when c - '0' is at most 9 and a letter
// when (c | 0x20) - 'a' is at most 5 (the bit 0x20 makes 'A'..'F' lower
// case and no other byte a letter). The steps' answers are gathered and
// tested once, after the last.
inline bool allHexDigitsVector(const char *text, int n)
{
    __m128i ok = _mm_set1_epi8(-1);
    int i = 0;
    for (; n - i >= 16; i += 16) {
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i *>(text + i));
        const __m128i d = _mm_sub_epi8(c, _mm_set1_epi8('0'));
        const __m128i l = _mm_sub_epi8(_mm_or_si128(c, _mm_set1_epi8(0x20)), _mm_set1_epi8('a'));
        const __m128i isDigit = _mm_cmpeq_epi8(_mm_min_epu8(d, _mm_set1_epi8(9)), d);
        const __m128i isLetter = _mm_cmpeq_epi8(_mm_min_epu8(l, _mm_set1_epi8(5)), l);
        ok = _mm_and_si128(ok, _mm_or_si128(isDigit, isLetter));
    }
    return _mm_movemask_epi8(ok) == 0xFFFF && allHexDigitsPlain(text + i, n - i);
}

inline bool allHexDigits(const char *text, int n)
{
    return allHexDigitsVector(text, n);
}
#elif defined(TARVIK_NEON_CHOICE)
// 32-bit ARM with NEON: the same test as the SSE2 path, 32 characters a
// step, the rest through the table.
bool allHexDigitsNeon(const char *text, int n);

// The check chosen at load: allHexDigitsNeon or allHexDigitsPlain.
extern bool (*allHexDigitsChosen)(const char *, int) Q_DECL_HIDDEN;

inline bool allHexDigits(const char *text, int n)
{
    return allHexDigitsChosen(text, n);
}
#else
inline bool allHexDigits(const char *text, int n)
{
    return allHexDigitsPlain(text, n);
}
#endif

} // namespace hex_digits

#endif
