#include "support/replies.h"

#include "kit/replies.h"

namespace bench
{

ReplyBook::ReplyBook() : probeAck_(1, linktext::ACK), writeAck_(kit::writeAcknowledgement()) {}

const QByteArray &ReplyBook::dataReply(QVector<QByteArray> &book, int dataLen, bool relay)
{
    if (dataLen < 0)
        return empty_;
    if (book.size() <= dataLen)
        book.resize(dataLen + 1);
    QByteArray &r = book[dataLen];
    if (r.isNull())
        r = kit::readReply(dataLen, relay);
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
    if (kit::isProbe(frame))
        return probeAck_;
    if (frame.var.rwFlag != 0)
        return writeAck_;
    const bool relay = kit::isRelayFrame(frame);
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
