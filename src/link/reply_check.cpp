#include "link/reply_check.h"

#include "link/hex_digits.h"

namespace reply_check
{

namespace
{

constexpr int kShortestReply = 5; // ACK, one character, EOT, two sum characters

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
    return hex_digits::allHexDigits(reply + p.dataPos, p.dataLen);
}

} // namespace

int requestVerdict(const char *reply, int length, const Protocol *awaited)
{
    using namespace hex_frame;
    if (length < kShortestReply || reply[0] != kAck || reply[length - 3] != kEot)
        return kInvalid;
    if (!isHexByte(reply + length - 2, replyByteSum(reply + 2, length - 4)))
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
