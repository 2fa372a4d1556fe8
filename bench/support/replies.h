// The good replies of a well-behaved controller, made by the test kit's
// maker (kit/replies.h) once per frame shape and handed out by reference, so
// that an exchange loop driven by them spends its time in the driver and not
// in making replies.
#ifndef TARVIK_BENCH_SUPPORT_REPLIES_H
#define TARVIK_BENCH_SUPPORT_REPLIES_H

#include "tarvik_records.h"

#include <QtCore/QByteArray>
#include <QtCore/QVector>

namespace bench
{

class ReplyBook
{
  public:
    ReplyBook();

    // The good reply to frame: ACK to a probe, a data reply of dataLen '0'
    // characters to a read, the acknowledgement to a write; relay frames get
    // the relay form of the data reply. Built on first use of its shape.
    const QByteArray &answer(const Protocol &frame);

    // Builds every data reply of up to maxDataLen payload characters now, so
    // that answer() never allocates afterwards.
    void prepare(int maxDataLen);

  private:
    const QByteArray &dataReply(QVector<QByteArray> &book, int dataLen, bool relay);

    QByteArray probeAck_;
    QByteArray writeAck_;
    QVector<QByteArray> linkData_;
    QVector<QByteArray> relayData_;
    QByteArray empty_;
};

} // namespace bench

#endif
