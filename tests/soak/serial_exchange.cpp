#include "serial_exchange.h"

#include <QtCore/QElapsedTimer>

namespace
{

constexpr int kQuietGapMs = 2; // bytes closer than this to the reply belong to it

} // namespace

bool SerialExchange::open(const QString &name, int baud, QString *error)
{
    port.setPortName(name);
    if (!port.open(QIODevice::ReadWrite)) {
        *error = QStringLiteral("cannot open %1: %2").arg(name, port.errorString());
        return false;
    }
    // A pseudo-terminal takes the rate and keeps 8N1.
    port.setBaudRate(baud);
    port.setFlowControl(QSerialPort::NoFlowControl);
    port.clearError();
    return true;
}

void SerialExchange::close()
{
    if (port.isOpen())
        port.close();
}

bool SerialExchange::waitForMore(int ms, bool *lineError)
{
    port.clearError();
    if (port.waitForReadyRead(ms))
        return true;
    *lineError = port.error() != QSerialPort::NoError && port.error() != QSerialPort::TimeoutError;
    return false;
}

SerialExchange::Result SerialExchange::exchange(const QByteArray &frame, int expected,
                                                int timeoutMs, QByteArray *reply)
{
    reply->clear();
    port.clearError();
    port.clear(QSerialPort::Input);
    port.readAll();
    if (port.write(frame) != frame.size())
        return Result::LineLost;
    while (port.bytesToWrite() > 0)
        if (!port.waitForBytesWritten(timeoutMs))
            return Result::LineLost;

    bool lineError = false;
    QElapsedTimer sent;
    sent.start();
    while (reply->size() < expected) {
        const qint64 left = timeoutMs - sent.elapsed();
        if (left <= 0 || !waitForMore(int(left), &lineError))
            break;
        reply->append(port.readAll());
    }
    while (!lineError && waitForMore(kQuietGapMs, &lineError))
        reply->append(port.readAll());
    if (lineError)
        return Result::LineLost;
    return reply->size() >= expected ? Result::Complete : Result::TimedOut;
}
