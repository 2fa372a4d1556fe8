// The link layer's NEON paths (wide_paths.h), each compiled for NEON by its
// own target attribute; only NEON functions here, see wide_paths.h.
#include "link/hex_digits.h"
#include "link/hex_frame.h"

#ifdef TARVIK_NEON_CHOICE
#include <arm_neon.h>
#endif

#ifdef TARVIK_HEX_FRAME_NEON_SUM
namespace hex_frame
{

TARVIK_NEON_FUNCTION unsigned byteSumNeon(const char *bytes, qint64 n)
{
    // vld2 loads 32 bytes in one instruction, split into even and odd ones:
    // their order does not matter to a sum. Two totals, one per load.
    const auto *p = reinterpret_cast<const uint8_t *>(bytes);
    const auto *const end = p + n;
    uint16x8_t a = vdupq_n_u16(0);
    uint16x8_t b = vdupq_n_u16(0);
    for (; end - p >= 64; p += 64) {
        const uint8x16x2_t first = vld2q_u8(p);
        const uint8x16x2_t second = vld2q_u8(p + 32);
        a = vpadalq_u8(a, first.val[0]);
        b = vpadalq_u8(b, second.val[0]);
        a = vpadalq_u8(a, first.val[1]);
        b = vpadalq_u8(b, second.val[1]);
    }
    if (end - p >= 32) {
        const uint8x16x2_t last = vld2q_u8(p);
        a = vpadalq_u8(a, last.val[0]);
        b = vpadalq_u8(b, last.val[1]);
        p += 32;
    }
    const uint16x8_t lanes = vaddq_u16(a, b);
    uint16x4_t half = vadd_u16(vget_low_u16(lanes), vget_high_u16(lanes));
    half = vpadd_u16(half, half);
    half = vpadd_u16(half, half);
    const unsigned rest = byteSumSimd32(reinterpret_cast<const char *>(p), end - p);
    return (vget_lane_u16(half, 0) + rest) & 0xFFFFu;
}

} // namespace hex_frame
#endif

#ifdef TARVIK_NEON_CHOICE
namespace hex_digits
{

namespace
{

// 0xFF in the lanes of c that hold a hexadecimal digit, 0 in the others,
// by the test of the SSE2 path: c - '0' below 10, or (c | 0x20) - 'a' below 6.
TARVIK_NEON_FUNCTION inline uint8x16_t hexLanes(uint8x16_t c)
{
    const uint8x16_t d = vsubq_u8(c, vdupq_n_u8('0'));
    const uint8x16_t l = vsubq_u8(vorrq_u8(c, vdupq_n_u8(0x20)), vdupq_n_u8('a'));
    return vorrq_u8(vcltq_u8(d, vdupq_n_u8(10)), vcltq_u8(l, vdupq_n_u8(6)));
}

} // namespace

TARVIK_NEON_FUNCTION bool allHexDigitsNeon(const char *text, int n)
{
    const auto *p = reinterpret_cast<const uint8_t *>(text);
    uint8x16_t ok = vdupq_n_u8(0xFF);
    int i = 0;
    for (; n - i >= 32; i += 32) {
        ok = vandq_u8(ok, hexLanes(vld1q_u8(p + i)));
        ok = vandq_u8(ok, hexLanes(vld1q_u8(p + i + 16)));
    }
    if (n - i >= 16) {
        ok = vandq_u8(ok, hexLanes(vld1q_u8(p + i)));
        i += 16;
    }
    const uint8x8_t folded = vand_u8(vget_low_u8(ok), vget_high_u8(ok));
    return vget_lane_u64(vreinterpret_u64_u8(folded), 0) == ~quint64(0) &&
           allHexDigitsPlain(text + i, n - i);
}

} // namespace hex_digits
#endif
