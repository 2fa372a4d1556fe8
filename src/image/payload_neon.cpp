// The payload decoders' NEON path (payload_digits.h), each function compiled
// for NEON by its own target attribute; only NEON functions here, see
// link/wide_paths.h.
#include "image/payload_digits.h"

#ifdef TARVIK_NEON_CHOICE
#include <arm_neon.h>
#endif

namespace payload
{

#ifdef TARVIK_NEON_CHOICE
TARVIK_NEON_FUNCTION void decodeBytesNeon(const char *text, quint8 *out, qint64 n)
{
    const auto *p = reinterpret_cast<const uint8_t *>(text);
    quint8 *const end = out + n;
    const uint8x16_t zero = vdupq_n_u8('0');
    const uint8x16_t letter = vdupq_n_u8(0x10);
    const uint8x16_t seven = vdupq_n_u8(7);
    for (; end - out >= 16; out += 16, p += 32) {
        const uint8x16x2_t c = vld2q_u8(p);
        uint8x16_t high = vqsubq_u8(c.val[0], zero);
        uint8x16_t low = vqsubq_u8(c.val[1], zero);
        high = vsubq_u8(high, vandq_u8(vcgtq_u8(high, letter), seven));
        low = vsubq_u8(low, vandq_u8(vcgtq_u8(low, letter), seven));
        vst1q_u8(out, vsliq_n_u8(low, high, 4));
    }
    decodeBytesByPairs(reinterpret_cast<const char *>(p), out, end - out);
}

TARVIK_NEON_FUNCTION void decodeWordsNeon(const char *text, quint16 *out, qint64 n)
{
    decodeBytesNeon(text, reinterpret_cast<quint8 *>(out), 2 * n);
}

#endif

} // namespace payload
