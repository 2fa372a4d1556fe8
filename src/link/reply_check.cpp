#include "link/reply_check.h"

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
// library is compiled. A relay read of 10,000 words has 40,000 payload
// characters: with the table each costs one load and an or, eight to a
// step, where testing the ranges costs up to six compares and branches a
// character (each also a call under the fuzzers' compare tracing).
struct NotHexTable {
    constexpr NotHexTable() : value()
    {
        for (int c = 0; c < 256; ++c)
            value[c] = isHexDigit(char(c)) ? 0 : 1;
    }
    quint8 value[256];
};
constexpr NotHexTable kNotHex{};

// Whether the n characters at text are all hexadecimal digits: the same
// answer as isHexDigit on each in turn.
bool allHexDigits(const char *text, int n)
{
    const auto *p = reinterpret_cast<const unsigned char *>(text);
    const quint8 *notHex = kNotHex.value;
    unsigned bad = 0;
    int i = 0;
    for (; n - i >= 8; i += 8, p += 8)
        bad |= notHex[p[0]] | notHex[p[1]] | notHex[p[2]] | notHex[p[3]] | notHex[p[4]] |
               notHex[p[5]] | notHex[p[6]] | notHex[p[7]];
    for (; i < n; ++i, ++p)
        bad |= notHex[*p];
    return bad == 0;
}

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

int requestVerdict(const char *reply, int length, const QList<Protocol> &frames)
{
    using namespace hex_frame;
    if (length < kShortestReply || reply[0] != kAck || reply[length - 3] != kEot)
        return kInvalid;
    if (!isHexByte(reply + length - 2, byteSum(reply + 2, length - 4)))
        return kInvalid;

    if (frames.isEmpty())
        return kInvalid;
    const Protocol &awaited = frames.constFirst();
    if (isRelayFrame(awaited) && !fitsRelayFrame(awaited, reply, length))
        return kInvalid;
    switch (awaited.var.rwFlag) {
    case 0:
        return kData;
    case 1:
        return kAcknowledged;
    default:
        return kInvalid;
    }
}

} // namespace reply_check
