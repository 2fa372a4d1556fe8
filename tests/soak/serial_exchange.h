// One frame out on the serial line and its reply back, the way a host does
// it: whatever waits in the input first is stale and dropped, the reply is
// collected until the expected length or the reply timeout, and bytes that
// follow closely are part of it (a reply too long).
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

  private:
    bool waitForMore(int ms, bool *lineError);

    QSerialPort port;
};

#endif
