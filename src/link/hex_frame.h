// Byte-level helpers of the link frames: control characters, hexadecimal
// fields and the byte sum, written straight into a frame's bytes.
#ifndef TARVIK_LINK_HEX_FRAME_H
#define TARVIK_LINK_HEX_FRAME_H

#include "link/wide_paths.h"

#include <QtCore/QtGlobal>

#include <cstring>
#include <type_traits>

#if defined(__x86_64__) && defined(__SSE2__)
#include <emmintrin.h>
#elif defined(__ARM_FEATURE_SIMD32) && __ARM_FEATURE_SIMD32
#include <arm_acle.h>
#endif

namespace hex_frame
{

constexpr char kStx = 0x02;
constexpr char kEot = 0x04;
constexpr char kEnq = 0x05;
constexpr char kAck = 0x06;

// Upper-case hexadecimal character of the low 4 bits of a value: the
// character DigitalToASCII gives for 0..15.
constexpr char hexDigit(unsigned value)
{
    const unsigned nibble = value & 0xFu;
    return char(nibble < 10 ? '0' + nibble : 'A' + (nibble - 10));
}

// The two characters of every byte value, high nibble first, made by
// hexDigit when the library is compiled: a byte field of a frame is then
// one two-byte copy, and a sum in a reply one two-byte compare.
struct HexPairs {
    constexpr HexPairs() : text()
    {
        for (unsigned v = 0; v < 256; ++v) {
            text[2 * v] = hexDigit(v >> 4);
            text[2 * v + 1] = hexDigit(v);
        }
    }
    char text[512];
};
inline constexpr HexPairs hexPairs{};

// The sum of the two characters putHexByte writes for each byte value: a
// frame whose bytes are all known when it is built (a read request, a bit
// write) has its byte sum added from its fields, not read back from the
// frame's bytes.
struct HexPairSums {
    constexpr HexPairSums() : value()
    {
        for (unsigned v = 0; v < 256; ++v)
            value[v] = quint8(hexDigit(v >> 4) + hexDigit(v));
    }
    quint8 value[256];
};
inline constexpr HexPairSums hexPairSums{};

// The sum of the two characters of the low byte of value.
inline unsigned hexByteSum(unsigned value)
{
    return hexPairSums.value[value & 0xFFu];
}

// Writes the low byte of value as two hexadecimal characters, high nibble
// first, at out[0] and out[1].
inline void putHexByte(char *out, unsigned value)
{
    std::memcpy(out, hexPairs.text + 2 * (value & 0xFFu), 2);
}

// True when in[0] and in[1] are exactly the two characters putHexByte
// writes for the low byte of value.
inline bool isHexByte(const char *in, unsigned value)
{
    return std::memcmp(in, hexPairs.text + 2 * (value & 0xFFu), 2) == 0;
}

// Sum of n bytes taken as unsigned values, modulo 65536, one byte at a
// time: the plain sum, which the wider ones below must match. The length is
// not bounded by 16 bits, so replies and frames of any size can be summed.
inline unsigned byteSumPlain(const char *bytes, qint64 n)
{
    unsigned sum = 0;
    for (qint64 i = 0; i < n; ++i)
        sum += static_cast<unsigned char>(bytes[i]);
    return sum & 0xFFFFu;
}

// The same sum a machine word at a time, on any target: the even and the
// odd bytes of a word are added into 16-bit lanes. A lane gains at most
// 2 x 255 a word, so after 128 words it holds at most 65280 and cannot carry
// into its neighbour; the lanes are then folded into the total.
inline unsigned byteSumWords(const char *bytes, qint64 n)
{
    using Word = std::conditional_t<sizeof(void *) >= 8, quint64, quint32>;
    constexpr Word kLowBytes = Word(0x00FF00FF00FF00FFull);
    constexpr qint64 kWordsPerRound = 128;
    unsigned sum = 0;
    qint64 i = 0;
    while (n - i >= qint64(sizeof(Word))) {
        const qint64 words = qMin<qint64>((n - i) / qint64(sizeof(Word)), kWordsPerRound);
        Word lanes = 0;
        for (qint64 k = 0; k < words; ++k, i += sizeof(Word)) {
            Word w;
            std::memcpy(&w, bytes + i, sizeof w);
            lanes += (w & kLowBytes) + ((w >> 8) & kLowBytes);
        }
        for (unsigned shift = 0; shift < 8 * sizeof(Word); shift += 16)
            sum += unsigned(lanes >> shift) & 0xFFFFu;
    }
    return (sum + byteSumPlain(bytes + i, n - i)) & 0xFFFFu;
}

#if defined(__x86_64__) && defined(__SSE2__)
// Sixteen bytes of 0 and sixteen of 0xFF: the 16 bytes from offset r keep
// the last r bytes of a vector and clear the others.
alignas(16) inline constexpr unsigned char kTailMask[32] = {
    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

// x86-64: 16 bytes a step, psadbw adding each half into a 64-bit lane. The
// last bytes are the last 16 of the array with those already summed masked
// out; fewer than 16 bytes in all go the word path.
inline unsigned byteSumVector(const char *bytes, qint64 n)
{
    if (n < 16)
        return byteSumWords(bytes, n);
    const __m128i zero = _mm_setzero_si128();
    __m128i lanes = zero;
    qint64 i = 0;
    for (; n - i >= 16; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(bytes + i));
        lanes = _mm_add_epi64(lanes, _mm_sad_epu8(v, zero));
    }
    if (i < n) {
        const __m128i last = _mm_loadu_si128(reinterpret_cast<const __m128i *>(bytes + n - 16));
        const __m128i keep =
            _mm_loadu_si128(reinterpret_cast<const __m128i *>(kTailMask + (n - i)));
        lanes = _mm_add_epi64(lanes, _mm_sad_epu8(_mm_and_si128(last, keep), zero));
    }
    const quint64 sum = quint64(_mm_cvtsi128_si64(lanes)) +
                        quint64(_mm_cvtsi128_si64(_mm_unpackhi_epi64(lanes, lanes)));
    return unsigned(sum) & 0xFFFFu;
}
#define TARVIK_HEX_FRAME_VECTOR_SUM 1
#elif defined(__ARM_FEATURE_SIMD32) && __ARM_FEATURE_SIMD32
// 32-bit ARM with the ARMv6 SIMD instructions, which every ARMv7-A core (the
// armhf baseline) has, NEON or not: usada8 adds the four bytes of a word,
// as their distances from 0, to a running total in one instruction. Four
// words a step into two totals, then a word at a time, the last bytes one
// by one. The totals wrap modulo 2^32, which keeps the sum modulo 65536.
inline unsigned byteSumSimd32(const char *bytes, qint64 n)
{
    const char *p = bytes;
    const char *const end = bytes + n;
    quint32 a = 0;
    quint32 b = 0;
    for (; end - p >= 16; p += 16) {
        // Loads of their own: a copy into an array goes through the stack.
        quint32 w0, w1, w2, w3;
        std::memcpy(&w0, p, 4);
        std::memcpy(&w1, p + 4, 4);
        std::memcpy(&w2, p + 8, 4);
        std::memcpy(&w3, p + 12, 4);
        a = __usada8(w0, 0, a);
        b = __usada8(w1, 0, b);
        a = __usada8(w2, 0, a);
        b = __usada8(w3, 0, b);
    }
    for (; end - p >= 4; p += 4) {
        quint32 w;
        std::memcpy(&w, p, sizeof w);
        a = __usada8(w, 0, a);
    }
    return (a + b + byteSumPlain(p, end - p)) & 0xFFFFu;
}
#define TARVIK_HEX_FRAME_SIMD32_SUM 1
#endif

#if defined(TARVIK_HEX_FRAME_SIMD32_SUM) && defined(TARVIK_NEON_CHOICE)
// 32-bit ARM with NEON: 64 bytes a step (then one of 32), vpadal adding
// each pair of bytes into a 16-bit lane; the lanes wrap modulo 65536, which
// keeps their total modulo 65536. The last bytes go the usada8 path.
unsigned byteSumNeon(const char *bytes, qint64 n);

// The sum of 32 bytes or more chosen at load: byteSumNeon or byteSumSimd32.
extern unsigned (*byteSumChosen)(const char *, qint64) Q_DECL_HIDDEN;
#define TARVIK_HEX_FRAME_NEON_SUM 1
#endif

// The byte sum of frames and replies, by the widest path the target has.
inline unsigned byteSum(const char *bytes, qint64 n)
{
#ifdef TARVIK_HEX_FRAME_VECTOR_SUM
    return byteSumVector(bytes, n);
#elif defined(TARVIK_HEX_FRAME_SIMD32_SUM)
    return byteSumSimd32(bytes, n);
#else
    return byteSumWords(bytes, n);
#endif
}

// The byte sum of a reply as the verdict checks it: byteSum, or on 32-bit
// ARM with NEON the sum chosen at load for 32 bytes or more (an indirect
// call; fewer stay inline). For the library's own use: programs outside it
// that include this header (the reference host) take byteSum, which needs
// nothing of the library.
inline unsigned replyByteSum(const char *bytes, qint64 n)
{
#ifdef TARVIK_HEX_FRAME_NEON_SUM
    return n >= 32 ? byteSumChosen(bytes, n) : byteSumSimd32(bytes, n);
#else
    return byteSum(bytes, n);
#endif
}

} // namespace hex_frame

#endif
