/*
 * Runs one request and its reply at a time over a QSerialPort with blocking waits. exchange drops
 * stale input, settles the line if replyFailed asked for it, writes the frame and collects the
 * reply, with waitForMore telling silence from a broken line. A lost line is only reported:
 * closing and reopening the port is left to the caller.
 */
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
    // QSerialPort keeps its last error, so an old one would be taken for this wait's. A plain
    // timeout is not a line error.
    port.clearError();
    if (port.waitForReadyRead(ms))
        return true;
    *lineError = port.error() != QSerialPort::NoError && port.error() != QSerialPort::TimeoutError;
    return false;
}

bool SerialExchange::settle(int ms)
{
    QElapsedTimer clock;
    clock.start();
    qint64 quietSince = 0;
    bool lineError = false;
    // With ms = 40 this ends after 40 ms of silence; a steady stream of bytes is given up on after
    // about 160 ms and still counts as settled.
    while (clock.elapsed() - quietSince < ms && clock.elapsed() < 4 * qint64(ms)) {
        const int left = int(ms - (clock.elapsed() - quietSince));
        if (waitForMore(qMax(1, left), &lineError)) {
            discarded += port.readAll().size();
            quietSince = clock.elapsed();
        } else if (lineError) {
            return false;
        }
    }
    return true;
}

SerialExchange::Result SerialExchange::exchange(const QByteArray &frame, int expected,
                                                int timeoutMs, QByteArray *reply)
{
    reply->clear();
    port.clearError();
    bool lineError = false;
    while (waitForMore(0, &lineError))
        discarded += port.readAll().size();
    if (lineError || (settleForMs > 0 && !settle(settleForMs)))
        return Result::LineLost;
    settleForMs = 0;
    if (port.write(frame) != frame.size())
        return Result::LineLost;
    while (port.bytesToWrite() > 0)
        if (!port.waitForBytesWritten(timeoutMs))
            return Result::LineLost;

    // The reply timeout starts once the port has no bytes left to write, so sending time does not
    // count against it.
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
