#include "serial_line.h"

#include "rs485.h"

#include <QtCore/QElapsedTimer>

#include <cerrno>
#include <cmath>
#include <termios.h>

SerialLine::SerialLine(const LineConfig &config) : config(config)
{
    // One character: start bit, data bits, parity bit, stop bits.
    const int bitsPerChar =
        1 + config.dataBits + (config.parity == "none" ? 0 : 1) + config.stopBits;
    const double charMs = 1000.0 * bitsPerChar / qMax(1, config.baud);
    quietGap = qMax(2, static_cast<int>(std::ceil(2.0 * charMs)));
}

bool SerialLine::open(QString *error)
{
    port.setPortName(config.port);
    if (!port.open(QIODevice::ReadWrite)) {
        *error =
            QStringLiteral("cannot open serial port %1: %2").arg(config.port, port.errorString());
        return false;
    }
    const QSerialPort::Parity parity = config.parity == "even"  ? QSerialPort::EvenParity
                                       : config.parity == "odd" ? QSerialPort::OddParity
                                                                : QSerialPort::NoParity;
    const bool applied =
        port.setBaudRate(config.baud) &&
        port.setDataBits(static_cast<QSerialPort::DataBits>(config.dataBits)) &&
        port.setParity(parity) &&
        port.setStopBits(config.stopBits == 2 ? QSerialPort::TwoStop : QSerialPort::OneStop) &&
        port.setFlowControl(QSerialPort::NoFlowControl);
    if (!applied) {
        *error = QStringLiteral("serial port %1 refuses the line settings (%2 baud, %3 data bits, "
                                "parity %4, %5 stop bits): %6")
                     .arg(config.port)
                     .arg(config.baud)
                     .arg(config.dataBits)
                     .arg(config.parity)
                     .arg(config.stopBits)
                     .arg(port.errorString());
        port.close();
        return false;
    }
    if (config.rs485 && !enableRs485(port.handle(), config.port, error)) {
        port.close();
        return false;
    }
    port.clearError();
    lastError.clear();
    return true;
}

void SerialLine::close()
{
    if (port.isOpen())
        port.close();
}

SerialLine::Result SerialLine::fail()
{
    lastError = port.errorString();
    return Result::LineLost;
}

bool SerialLine::waitForMore(int ms, bool *lineError)
{
    port.clearError();
    if (port.waitForReadyRead(ms))
        return true;
    *lineError = port.error() != QSerialPort::NoError && port.error() != QSerialPort::TimeoutError;
    return false;
}

SerialLine::Result SerialLine::exchange(const QByteArray &frame, int expected, QByteArray *reply)
{
    reply->clear();
    replyUs = -1;
    port.clearError();
    // Whatever is waiting belongs to no exchange of ours (a late reply).
    port.clear(QSerialPort::Input);
    port.readAll();

    if (port.write(frame) != frame.size())
        return fail();
    while (port.bytesToWrite() > 0) {
        if (!port.waitForBytesWritten(config.replyTimeoutMs))
            return fail();
    }
    // The bytes are with the driver of the port now; the reply time counts
    // from the moment the last of them has left the line (a pseudo-terminal
    // returns at once). A port that cannot tell is taken as drained.
    while (::tcdrain(port.handle()) != 0 && errno == EINTR)
        ;

    bool lineError = false;
    QElapsedTimer sinceSent;
    sinceSent.start();
    const auto take = [&] {
        const QByteArray more = port.readAll();
        if (more.isEmpty())
            return;
        reply->append(more);
        replyUs = sinceSent.nsecsElapsed() / 1000;
    };
    while (reply->size() < expected) {
        const qint64 left = config.replyTimeoutMs - sinceSent.elapsed();
        if (left <= 0)
            break;
        if (!waitForMore(static_cast<int>(left), &lineError)) {
            if (lineError)
                return fail();
            break;
        }
        take();
    }
    // Anything that follows closely is part of this reply.
    while (waitForMore(quietGap, &lineError))
        take();
    if (lineError)
        return fail();
    return reply->size() >= expected ? Result::Complete : Result::TimedOut;
}
