#include "link/reply_check.h"

#if defined(__x86_64__) && defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace reply_check
{

namespace
{

constexpr int kShortestReply = 5; // ACK, one character, EOT, two sum characters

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
constexpr NotHexTable kNotHex{};

// Whether the n characters at text are all hexadecimal digits, one
// character at a time through the table: the plain way, on any target.
bool allHexDigitsByTable(const char *text, int n)
{
    const auto *p = reinterpret_cast<const unsigned char *>(text);
    unsigned bad = 0;
    for (int i = 0; i < n; ++i)
        bad |= kNotHex.value[p[i]];
    return bad == 0;
}

#if defined(__x86_64__) && defined(__SSE2__)
// x86-64: sixteen characters a step, the rest through the table. A relay
// read of 10,000 words has 40,000 payload characters, which one at a time
// cost most of judging its reply. Taking every byte unsigned, c is a digit
// when c - '0' is at most 9 and a letter when (c | 0x20) - 'a' is at most
// 5 (the bit 0x20 makes 'A'..'F' lower case and no other byte a letter).
// The steps' answers are gathered and tested once, after the last.
bool allHexDigits(const char *text, int n)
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
    return _mm_movemask_epi8(ok) == 0xFFFF && allHexDigitsByTable(text + i, n - i);
}
#else
bool allHexDigits(const char *text, int n)
{
    return allHexDigitsByTable(text, n);
}
#endif

// A relay frame starts with the low byte of its own length, at least 22; a
// link request starts with STX and is 11 + 2n bytes long, so its length's low
// byte is odd and never equals STX (2).
bool isRelayFrame(const Protocol &p)
{
    const int n = p.frame.size();
    return n >= 22 && static_cast<unsigned char>(p.frame.at(0)) == (n & 0xFF);
}

// Whether a well-formed reply can belong to the relay frame p.
bool fitsRelayFrame(const Protocol &p, const char *reply, int length)
{
    constexpr int kRelayAckLen = 6;
    if (p.var.rwFlag != 0)
        return length == kRelayAckLen;
    if (length != p.replyLen || p.dataPos < 0 || p.dataLen < 0 ||
        qint64(p.dataPos) + p.dataLen > length)
        return false;
    return allHexDigits(reply + p.dataPos, p.dataLen);
}

} // namespace

int requestVerdict(const char *reply, int length, const Protocol *awaited)
{
    using namespace hex_frame;
    if (length < kShortestReply || reply[0] != kAck || reply[length - 3] != kEot)
        return kInvalid;
    if (!isHexByte(reply + length - 2, byteSum(reply + 2, length - 4)))
        return kInvalid;

    if (!awaited)
        return kInvalid;
    if (isRelayFrame(*awaited) && !fitsRelayFrame(*awaited, reply, length))
        return kInvalid;
    switch (awaited->var.rwFlag) {
    case 0:
        return kData;
    case 1:
        return kAcknowledged;
    default:
        return kInvalid;
    }
}

} // namespace reply_check
