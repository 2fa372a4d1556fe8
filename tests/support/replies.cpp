/*
 * Plays the controller's side of an exchange: step takes a frame from ComCommunication, has the
 * reply function answer it and feeds the bytes to DataCom, and runExchange repeats this until the
 * send queue is empty.
 */
#include "replies.h"

#include "core/tarvik.h"
#include "tarvik.h"

QByteArray sumChars(const QByteArray &bytes, int from, int to)
{
    unsigned sum = 0;
    for (int i = from; i <= to; ++i)
        sum += static_cast<unsigned char>(bytes.at(i));
    static const char hex[] = "0123456789ABCDEF";
    QByteArray out;
    out.append(hex[(sum >> 4) & 0xF]);
    out.append(hex[sum & 0xF]);
    return out;
}

static bool isRelay(const Protocol &p)
{
    // The size test comes first, so at(0) is not reached on an empty frame.
    return p.frame.size() >= 22 && p.frame.at(0) != 0x02;
}

QByteArray goodReply(const Protocol &p, char payload)
{
    if (p.frame == QByteArray(1, '\x05'))
        return QByteArray(1, '\x06');
    QByteArray r;
    r.append('\x06');
    r.append('0');
    if (p.var.rwFlag == 0) {
        r.append(QByteArray(p.dataLen, payload));
        if (isRelay(p))
            r.append("000000");
    } else {
        r.append('0');
    }
    r.append('\x04');
    // The sum skips the ACK and the first '0' but includes the 0x04: a write reply sums 0x30 +
    // 0x04 = 0x34 and ends in "34".
    r.append(sumChars(r, 2, r.size() - 1));
    return r;
}

int step(const Answer &reply)
{
    Protocol *p = ComCommunication();
    if (!p)
        return -1;
    QByteArray bytes = reply(*p);
    return DataCom(&bytes, bytes.size())->result;
}

Finished runExchange(const Answer &reply)
{
    Finished f;
    // Bounded, so that replies which keep the queue filled cannot loop forever; after 64 steps the
    // last step's source and code are returned.
    for (int guard = 0; guard < 64; ++guard) {
        const int code = step(reply);
        if (code < 0)
            return f;
        f.source = PLC_driver.source;
        f.code = code;
        // An exchange has ended when its frames are gone: answered or dropped.
        if (PLC_driver.sendQueue.isEmpty())
            return f;
    }
    return f;
}
