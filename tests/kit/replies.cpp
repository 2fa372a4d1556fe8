/*
 * Makes a controller's replies from the frames they answer: reply() takes the good reply from
 * goodReply() and then spoils it as the kind asks, so each fault is one small, known change.
 */
#include "kit/replies.h"

namespace kit
{

QByteArray sumChars(const QByteArray &bytes, int from, int to)
{
    QByteArray out;
    // One is added because byteSum stops before its end index, while sumChars includes the byte at
    // to.
    linktext::appendHexByte(out, linktext::byteSum(bytes, from, to + 1));
    return out;
}

QByteArray readReply(int dataLen, bool relay, char payload)
{
    QByteArray body(dataLen, payload);
    if (relay)
        body.append("000000");
    return framedReply(body);
}

QByteArray writeAcknowledgement()
{
    return framedReply(QByteArray(1, '0'));
}

QByteArray goodReply(const Protocol &p, char payload)
{
    if (isProbe(p))
        return QByteArray(1, linktext::ACK);
    if (p.var.rwFlag != 0)
        return writeAcknowledgement();
    return readReply(p.dataLen, isRelayFrame(p), payload);
}

QByteArray reply(const Protocol &p, Reply kind)
{
    QByteArray r = goodReply(p);
    switch (kind) {
    case Reply::Good:
        break;
    case Reply::Nothing:
        r.clear();
        break;
    case Reply::Short:
        r.chop(1);
        break;
    case Reply::TooLong:
        r.append('0');
        break;
    case Reply::Corrupt:
        // Only a one-byte reply answers the probe. In a longer one an X becomes Y, so the byte
        // differs whatever it was.
        if (r.size() == 1)
            r[0] = '\x15'; // NAK
        else
            r[2] = r[2] == 'X' ? 'Y' : 'X';
        break;
    }
    return r;
}

} // namespace kit
