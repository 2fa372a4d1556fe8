// One frame out on the serial line and its reply back, the way a host does
// it: whatever waits in the input first is stale and dropped, the reply is
// collected until the expected length or the reply timeout, and bytes that
// follow closely are part of it (a reply too long). After a reply that was
// not good the line settles first: input is discarded until nothing has come
// for the settle time (at most four settle times), so a late reply is not
// taken for the next frame's.
#ifndef TARVIK_SOAK_SERIAL_EXCHANGE_H
#define TARVIK_SOAK_SERIAL_EXCHANGE_H

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtSerialPort/QSerialPort>

class SerialExchange
{
  public:
    enum class Result { Complete, TimedOut, LineLost };

    bool open(const QString &port, int baud, QString *error);
    void close();

    // Sends frame, collects up to `expected` bytes within timeoutMs.
    Result exchange(const QByteArray &frame, int expected, int timeoutMs, QByteArray *reply);

    // The reply just read was not good: the next exchange settles for settleMs.
    void replyFailed(int settleMs) { settleForMs = settleMs; }

    // Bytes discarded before frames (late replies and strays).
    long lateBytes() const { return discarded; }

  private:
    bool waitForMore(int ms, bool *lineError);
    // False on a line error.
    bool settle(int ms);

    QSerialPort port;
    int settleForMs = 0;
    long discarded = 0;
};

#endif
