/*
 * Judges the frames queued in PLC_driver.sendQueue, stopping through FUZZ_CHECK at the first
 * mismatch. Each frame's recorded lengths are compared before its bytes, which must then fit one
 * of two layouts, checksum included. The counters in the settings record are compared last, unless
 * the host changed them during the exchange; an empty queue lifts that exemption.
 */
#include "frame_checks.h"

#include "check_report.h"
#include "driver_state.h"

#include "core/instance/tarvik.h"

namespace fuzz
{

namespace
{

constexpr int kEnq = 0x05;
constexpr int kStx = 0x02;
constexpr int kEot = 0x04;

// Upper-case digits, high one first: 0x3A matches "3A", not "3a". The caller ensures that at + 1
// lies inside the frame.
bool hexPair(const QByteArray &f, int at, unsigned value)
{
    static const char hex[] = "0123456789ABCDEF";
    return f.at(at) == hex[(value >> 4) & 0xF] && f.at(at + 1) == hex[value & 0xF];
}

unsigned byteSum(const QByteArray &f, int from, int to) // [from, to)
{
    unsigned sum = 0;
    // Without the cast, a byte of 0x80 or more would count as negative where char is signed.
    for (int i = from; i < to; ++i)
        sum += static_cast<unsigned char>(f.at(i));
    return sum & 0xFFu;
}

bool isProbe(const Protocol &p)
{
    return p.frame.size() == 1 && p.frame.at(0) == kEnq;
}

} // namespace

void checkFrames()
{
    const QList<Protocol> &q = PLC_driver.sendQueue;
    FUZZ_CHECK(q.size() <= 2, "sendQueue holds %d frames", q.size());
    for (int i = 0; i < q.size(); ++i) {
        const Protocol &p = q.at(i);
        const QByteArray &f = p.frame;
        FUZZ_CHECK(p.sendLen == f.size(), "frame %d: sendLen %d, frame of %d bytes", i, p.sendLen,
                   f.size());
        FUZZ_CHECK(p.replyLen >= 0, "frame %d: replyLen %d", i, p.replyLen);
        FUZZ_CHECK(p.dataLen >= 0 && p.dataPos >= 0, "frame %d: dataPos %d dataLen %d", i,
                   p.dataPos, p.dataLen);
        // Widened to 64 bits so that a huge dataPos cannot overflow the sum.
        FUZZ_CHECK(p.dataLen == 0 || qint64(p.dataPos) + p.dataLen <= p.replyLen,
                   "frame %d: payload %d+%d beyond the reply of %d", i, p.dataPos, p.dataLen,
                   p.replyLen);
        if (q.size() == 2 && i == 0)
            FUZZ_CHECK(isProbe(p) && p.replyLen == 1, "first of two frames is not the probe");
        if (isProbe(p))
            continue;
        FUZZ_CHECK(!f.isEmpty(), "empty frame");
        // A link request: STX ... EOT and the sum from index 1 through the EOT.
        // A relay frame: its length's low byte first (which may be STX too)
        // and the sum of everything before the last byte.
        const int n = f.size();
        // The length test comes first and keeps n - 3 in range. With n = 11 the EOT is at 8, the
        // sum covers 1 to 8, and its digits are at 9 and 10.
        const bool link = f.at(0) == kStx && n >= 11 && f.at(n - 3) == kEot &&
                          hexPair(f, n - 2, byteSum(f, 1, n - 2));
        // A frame of 300 bytes starts with 44, the low byte of its length.
        const bool relay = n >= 22 && static_cast<unsigned char>(f.at(0)) == unsigned(n & 0xFF) &&
                           static_cast<unsigned char>(f.at(n - 1)) == byteSum(f, 0, n - 1);
        FUZZ_CHECK(link || relay, "malformed frame of %d bytes", n);
    }
    const COM_INFO &ci = settings();
    if (!q.isEmpty() && !frameWordsChanged())
        FUZZ_CHECK(ci.frameTotal - ci.frameIndex == q.size(),
                   "frameTotal %d, frameIndex %d with %d frames queued", ci.frameTotal,
                   ci.frameIndex, q.size());
    if (q.isEmpty())
        clearFrameWordsChanged();
}

} // namespace fuzz
