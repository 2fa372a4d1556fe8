#include "support/replies.h"

namespace bench
{

namespace
{

constexpr char kEot = 0x04;
constexpr char kEnq = 0x05;
constexpr char kAck = 0x06;
constexpr char kStx = 0x02;

// ACK, one free character, the body, EOT and the low byte of the byte sum
// of body and EOT as two upper-case hex characters.
QByteArray framedReply(const QByteArray &body)
{
    QByteArray r;
    r.reserve(body.size() + 5);
    r.append(kAck);
    r.append('0');
    r.append(body);
    r.append(kEot);
    unsigned sum = 0;
    for (int i = 2; i < r.size(); ++i)
        sum += static_cast<unsigned char>(r.at(i));
    static const char hex[] = "0123456789ABCDEF";
    r.append(hex[(sum >> 4) & 0xF]);
    r.append(hex[sum & 0xF]);
    return r;
}

bool isProbe(const Protocol &p)
{
    return p.frame.size() == 1 && p.frame.constData()[0] == kEnq;
}

bool isRelay(const Protocol &p)
{
    return !p.frame.isEmpty() && p.frame.constData()[0] != kStx;
}

} // namespace

ReplyBook::ReplyBook() : probeAck_(1, kAck), writeAck_(framedReply(QByteArray(1, '0'))) {}

const QByteArray &ReplyBook::dataReply(QVector<QByteArray> &book, int dataLen, bool relay)
{
    if (dataLen < 0)
        return empty_;
    if (book.size() <= dataLen)
        book.resize(dataLen + 1);
    QByteArray &r = book[dataLen];
    if (r.isNull()) {
        QByteArray body(dataLen, '0');
        if (relay)
            body.append("000000");
        r = framedReply(body);
    }
    return r;
}

void ReplyBook::prepare(int maxDataLen)
{
    for (int n = 0; n <= maxDataLen; ++n) {
        dataReply(linkData_, n, false);
        dataReply(relayData_, n, true);
    }
}

const QByteArray &ReplyBook::answer(const Protocol &frame)
{
    if (isProbe(frame))
        return probeAck_;
    if (frame.var.rwFlag != 0)
        return writeAck_;
    const bool relay = isRelay(frame);
    // Prepared replies are looked up read-only, so that the rig spends as
    // little as it can of the exchange's instructions.
    const QVector<QByteArray> &book = relay ? relayData_ : linkData_;
    if (frame.dataLen >= 0 && frame.dataLen < book.size()) {
        const QByteArray &r = book.at(frame.dataLen);
        if (!r.isEmpty()) // a prepared reply is never empty
            return r;
    }
    return relay ? dataReply(relayData_, frame.dataLen, true)
                 : dataReply(linkData_, frame.dataLen, false);
}

} // namespace bench
