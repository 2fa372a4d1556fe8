#include "serial_line.h"

#include "rs485.h"

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QtMath>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace
{

qint64 nowUs()
{
    // The monotonic clock keeps deadlines right when the system time is set.
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return qint64(t.tv_sec) * 1000000 + t.tv_nsec / 1000;
}

QString systemError(const char *what)
{
    // Reads errno itself, so it has to be called before anything else can change it.
    return QStringLiteral("%1: %2").arg(QLatin1String(what),
                                        QString::fromLocal8Bit(std::strerror(errno)));
}

} // namespace

qint64 SerialLine::charTimeUs(const LineConfig &config)
{
    // One character: start bit, data bits, parity bit, stop bits.
    const int bitsPerChar =
        1 + config.dataBits + (config.parity == "none" ? 0 : 1) + config.stopBits;
    // Rounded up, so that a quiet time built on it is never too short. At 9600 baud with 8 data
    // bits, parity and 1 stop bit, 11 bits take 1146 microseconds. The inner qMax avoids a
    // division by zero.
    return qMax<qint64>(1, qCeil(1e6 * bitsPerChar / qMax(1, config.baud)));
}

QString SerialLine::portPath(const QString &name)
{
    // QSerialPort would look any name that does not start with "/", "./" or
    // "../" up under /dev, "run/rel" included.
    if (!name.contains(QLatin1Char('/')))
        return QStringLiteral("/dev/") + name;
    return QDir::cleanPath(QDir::current().absoluteFilePath(name));
}

SerialLine::SerialLine(const LineConfig &config, const LineTiming &timing, int stopFd, int abortFd)
    : config(config), path(portPath(config.port)), stopFd(stopFd), abortFd(abortFd)
{
    charUs = charTimeUs(config);
    quietUs = qMax<qint64>(1, qCeil(timing.quietChars * charUs));
    settleUs = 1000 * qint64(timing.settleMs >= 0 ? timing.settleMs : config.replyTimeoutMs);
    scratch.resize(4096);
}

bool SerialLine::open(QString *error)
{
    // An absolute path is taken as it is.
    port.setPortName(path);
    if (!port.open(QIODevice::ReadWrite)) {
        *error = QStringLiteral("cannot open serial port %1: %2").arg(path, port.errorString());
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
                     .arg(path)
                     .arg(config.baud)
                     .arg(config.dataBits)
                     .arg(config.parity)
                     .arg(config.stopBits)
                     .arg(port.errorString());
        port.close();
        return false;
    }
    if (config.rs485 && !enableRs485(port.handle(), path, error)) {
        port.close();
        return false;
    }
    // The exchange works on the descriptor itself, without blocking.
    fd = int(port.handle());
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) {
        *error = QStringLiteral("serial port %1: %2").arg(path, systemError("fcntl"));
        port.close();
        fd = -1;
        return false;
    }
    port.clearError();
    lastError.clear();
    // Whatever waits on a port just opened is older than this run, and a
    // reply to a frame sent before it was opened may still be on its way.
    pendingSettle = Settle::Opened;
    return true;
}

void SerialLine::close()
{
    if (port.isOpen())
        port.close();
    // The descriptor belongs to port, which closes it; -1 makes a later poll pass it over.
    fd = -1;
}

SerialLine::Result SerialLine::fail(const QString &text)
{
    // Callers pass lastError itself when waitFor or readAvailable has already put the reason
    // there.
    lastError = text;
    return Result::LineLost;
}

// A negative timeout waits without limit and 0 only looks. abortFd can end any wait, stopFd only
// one with beforeSending set, so an ordinary stop lets an exchange already under way finish.
SerialLine::Wait SerialLine::waitFor(short events, qint64 timeoutUs, bool beforeSending)
{
    // Negative descriptors are left out by poll.
    pollfd fds[3] = {
        {fd, events, 0}, {abortFd, POLLIN, 0}, {beforeSending ? stopFd : -1, POLLIN, 0}};
    const nfds_t n = 3;
    const qint64 until = timeoutUs >= 0 ? nowUs() + timeoutUs : -1;
    int ready = 0;
    for (;;) {
        timespec limit{};
        if (until >= 0) {
            // Worked out again after each signal, so interruptions do not lengthen the wait.
            // 1500000 microseconds left become 1 second and 500000000 nanoseconds.
            const qint64 left = qMax<qint64>(0, until - nowUs());
            limit.tv_sec = time_t(left / 1000000);
            limit.tv_nsec = long(left % 1000000) * 1000;
        }
        ready = ::ppoll(fds, n, until >= 0 ? &limit : nullptr, nullptr);
        if (ready >= 0 || errno != EINTR)
            break;
    }
    if (ready < 0) {
        lastError = systemError("ppoll");
        return Wait::Error;
    }
    // Tested before the port, so a stop wins when bytes are waiting as well. Nothing is read from
    // the descriptor here, so later waits can still see it.
    if ((fds[1].revents | fds[2].revents) & POLLIN)
        return Wait::Stopped;
    if (ready == 0)
        return Wait::Quiet;
    if (fds[0].revents & (POLLERR | POLLNVAL)) {
        lastError = QStringLiteral("the port reports an error");
        return Wait::Error;
    }
    // After a hang-up the bytes still waiting are read first.
    if ((fds[0].revents & POLLHUP) && !(fds[0].revents & events)) {
        lastError = QStringLiteral("the other side hung up");
        return Wait::Error;
    }
    return Wait::Ready;
}

bool SerialLine::readAvailable(QByteArray *into)
{
    for (;;) {
        const ssize_t got = ::read(fd, scratch.data(), size_t(scratch.size()));
        if (got > 0) {
            into->append(scratch.constData(), int(got));
            // A read that fills less than the buffer has emptied the input. After a full one more
            // may wait: reads of 4096 and then 904 bytes end here on the second.
            if (got < scratch.size())
                return true;
            continue;
        }
        if (got < 0 && errno == EINTR)
            continue;
        // A terminal in raw mode without a minimum count reads 0 when empty.
        if (got == 0 || errno == EAGAIN || errno == EWOULDBLOCK)
            return true;
        lastError = systemError("read");
        return false;
    }
}

SerialLine::Result SerialLine::writeAll(const QByteArray &frame)
{
    // One deadline covers the whole frame, however many partial writes it takes.
    const qint64 deadline = nowUs() + 1000 * qint64(config.replyTimeoutMs);
    int done = 0;
    while (done < frame.size()) {
        const ssize_t put = ::write(fd, frame.constData() + done, size_t(frame.size() - done));
        if (put > 0) {
            done += int(put);
            continue;
        }
        if (put < 0 && errno == EINTR)
            continue;
        if (put < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
            return fail(systemError("write"));
        // Reached when the port has no room. After a wait that runs out, the loop tries one more
        // write before it gives up.
        const qint64 left = deadline - nowUs();
        if (left <= 0)
            return fail(QStringLiteral("the frame could not be sent within the reply timeout"));
        const Wait w = waitFor(POLLOUT, left);
        if (w == Wait::Stopped)
            return Result::Stopped;
        if (w == Wait::Error)
            return fail(lastError);
    }
    return Result::Complete;
}

SerialLine::Result SerialLine::discardInput(Settle settle)
{
    QByteArray late;
    if (!readAvailable(&late))
        return fail(lastError);
    if (settle == Settle::None) {
        counts.lateBytes += late.size();
        return Result::Complete;
    }
    const bool afterFailure = settle == Settle::AfterFailure;
    if (afterFailure)
        ++counts.settles;
    const qint64 start = nowUs();
    const qint64 giveUp = start + kSettleRounds * settleUs;
    qint64 quietSince = start;
    for (;;) {
        const qint64 now = nowUs();
        if (now - quietSince >= settleUs)
            break;
        if (now >= giveUp) {
            if (afterFailure)
                ++counts.noisySettles;
            break;
        }
        const Wait w = waitFor(POLLIN, qMin(settleUs - (now - quietSince), giveUp - now), true);
        if (w == Wait::Stopped) {
            counts.lateBytes += late.size();
            return Result::Stopped;
        }
        if (w == Wait::Error)
            return fail(lastError);
        if (w == Wait::Ready) {
            const int before = late.size();
            if (!readAvailable(&late))
                return fail(lastError);
            if (late.size() > before)
                quietSince = nowUs();
        }
    }
    counts.lateBytes += late.size();
    return Result::Complete;
}

SerialLine::Result SerialLine::settleAfterOpening()
{
    if (pendingSettle != Settle::Opened)
        return Result::Complete;
    const Result settled = discardInput(Settle::Opened);
    if (settled == Result::Complete)
        pendingSettle = Settle::None;
    return settled;
}

SerialLine::Result SerialLine::exchange(const QByteArray &frame, int expected, QByteArray *reply)
{
    reply->clear();
    replyUs = -1;
    sent = false;
    const Settle settle = pendingSettle;
    // Input that waits belongs to no exchange of ours. The look for it is
    // left out when the line was seen quiet a moment ago (the quiet time
    // after the last reply ended just now): a byte that came since cannot
    // be told from the first byte of the next reply anyway.
    if (settle != Settle::None || nowUs() - quietSinceUs > qMax(quietUs, kFreshLookUs)) {
        const Result discarded = discardInput(settle);
        // A settle that was stopped is still owed to the next frame.
        if (discarded != Result::Stopped)
            pendingSettle = Settle::None;
        if (discarded != Result::Complete)
            return discarded;
    }

    const Result written = writeAll(frame);
    if (written != Result::Complete)
        return written;
    sent = true;
    // The bytes are with the driver of the port now, and the transmitter
    // was idle (the last reply has come): the last of them leaves the line
    // after their characters' time. The reply time counts from then, without
    // a call to wait for it (a pseudo-terminal takes no time at all).
    const qint64 leaves = nowUs() + frame.size() * charUs;
    const qint64 deadline = leaves + 1000 * qint64(config.replyTimeoutMs);
    const auto take = [&]() -> bool {
        const int before = reply->size();
        if (!readAvailable(reply))
            return false;
        if (reply->size() > before)
            replyUs = qMax<qint64>(0, nowUs() - leaves);
        return true;
    };
    while (reply->size() < expected) {
        const qint64 left = deadline - nowUs();
        if (left <= 0)
            break;
        const Wait w = waitFor(POLLIN, left);
        if (w == Wait::Stopped)
            return Result::Stopped;
        if (w == Wait::Error || (w == Wait::Ready && !take()))
            return fail(lastError);
    }
    // Whether what came is good is the driver's to say: a reply that was
    // not good (one cut short by the timeout, say) makes the owner call
    // replyFailed(), and the next frame waits for quiet.
    if (reply->size() < expected)
        return Result::TimedOut;
    // Anything that follows closely is part of this reply: one wait of the
    // quiet time, which ends at once when a byte comes (and then again for
    // the quiet time after it).
    for (;;) {
        const Wait w = waitFor(POLLIN, quietUs);
        if (w == Wait::Quiet)
            break;
        if (w == Wait::Stopped)
            return Result::Stopped;
        if (w == Wait::Error || !take())
            return fail(lastError);
    }
    quietSinceUs = nowUs();
    return Result::Complete;
}
