/*
 * Splits incoming bytes into frames one at a time, keeping an unfinished frame in partial between
 * feed() calls. The first byte chooses the framing: expected above 0 means a fixed length, 0 means
 * waiting for the EOT. The caller must use expire() after a silence, or later bytes would be added
 * to the old frame.
 */
#include "frame_assembler.h"

#include "link_text.h"

namespace
{

// 11 bytes of framing and 255 data bytes as hex pairs.
constexpr int longestLinkRequest = 11 + 2 * 255;
constexpr int shortestRelayFrame = 22;

} // namespace

QList<QByteArray> FrameAssembler::feed(const QByteArray &bytes)
{
    QList<QByteArray> frames;
    for (const char c : bytes) {
        if (partial.isEmpty()) {
            const int first = static_cast<unsigned char>(c);
            if (c == linktext::ENQ) {
                frames.append(QByteArray(1, c));
            } else if (c == linktext::STX) {
                partial.append(c);
                // Clears the length that an earlier relay frame may have left.
                expected = 0;
            } else if (relay && first >= shortestRelayFrame) {
                partial.append(c);
                expected = first;
            } else {
                ++discarded;
            }
            continue;
        }

        partial.append(c);
        if (expected > 0) {
            if (partial.size() == expected) {
                frames.append(partial);
                partial.clear();
            }
            continue;
        }
        const int eot = partial.indexOf(linktext::EOT);
        // With the EOT at index 8, the frame is complete at 11 bytes.
        if (eot >= 0 && partial.size() == eot + 3) {
            frames.append(partial);
            partial.clear();
        } else if (partial.size() >= longestLinkRequest) {
            discarded += partial.size();
            partial.clear();
        }
    }
    return frames;
}

int FrameAssembler::expire()
{
    const int dropped = partial.size();
    discarded += dropped;
    partial.clear();
    return dropped;
}
