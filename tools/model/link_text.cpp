/*
 * Converts between byte values and upper-case hex characters, and builds framed replies whose
 * check sum comes from the byte-sum helper beside them.
 */
#include "link_text.h"

namespace linktext
{

char hexDigit(int value)
{
    static const char digits[] = "0123456789ABCDEF";
    return digits[value & 0x0F];
}

int digitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

void appendHexByte(QByteArray &out, int value)
{
    // hexDigit masks its argument to four bits, so bits above the low byte drop out: 0x134 gives
    // "34".
    out.append(hexDigit(value >> 4));
    out.append(hexDigit(value));
}

int hexByteAt(const QByteArray &text, int index)
{
    if (index < 0 || index + 1 >= text.size())
        return -1;
    const int high = digitValue(text.at(index));
    const int low = digitValue(text.at(index + 1));
    if (high < 0 || low < 0)
        return -1;
    return high * 16 + low;
}

int byteSum(const QByteArray &bytes, int from, int to)
{
    unsigned sum = 0;
    for (int i = qMax(0, from); i < to && i < bytes.size(); ++i)
        sum += static_cast<unsigned char>(bytes.at(i));
    return static_cast<int>(sum & 0xFF);
}

QByteArray framedReply(const QByteArray &body)
{
    QByteArray reply;
    reply.reserve(body.size() + 5);
    reply.append(ACK);
    reply.append('0');
    reply.append(body);
    reply.append(EOT);
    // The sum skips ACK and '0' and is taken before its own characters are appended: body "0"
    // gives 0x30 + 0x04, sent as "34".
    appendHexByte(reply, byteSum(reply, 2, reply.size()));
    return reply;
}

} // namespace linktext
