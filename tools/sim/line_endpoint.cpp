/*
 * Opens a pseudo-terminal pair or a serial device, puts it in raw mode with the requested framing,
 * and moves bytes through one descriptor. Both open methods store their descriptors in the object
 * before calling configure(), so the destructor closes them even if configuration fails. Reads and
 * writes need a successful open first. A pseudo-terminal is configured through its slave, while
 * traffic goes through the master.
 */
#include "line_endpoint.h"

#include "custom_baud.h"
#include "line_settings.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

namespace
{

// Reads errno, so it must be called right after the failing call, before another call can
// overwrite it.
QString systemError(const char *what)
{
    return QStringLiteral("%1: %2").arg(QLatin1String(what),
                                        QString::fromLocal8Bit(strerror(errno)));
}

} // namespace

LineEndpoint::~LineEndpoint()
{
    if (io >= 0)
        ::close(io);
    if (heldSlave >= 0)
        ::close(heldSlave);
}

bool LineEndpoint::configure(int fd, const LineSettings &settings, QString *error)
{
    termios tio{};
    if (tcgetattr(fd, &tio) != 0) {
        *error = systemError("tcgetattr");
        return false;
    }
    cfmakeraw(&tio);
    // A rate without a termios constant (accepted only with --custom-baud)
    // is set after the rest, through termios2.
    unsigned named = B38400;
    // named starts at a valid constant, so the tcsetattr() calls below have a rate to carry until
    // setCustomRate() runs.
    const bool custom = !tool_options::termiosSpeed(settings.baud, &named);
    const speed_t speed = named;
    // A pseudo-terminal carries bytes at no rate, so a rate it cannot take
    // (an emulator may lack termios2) is only noted there.
    const auto setCustomRate = [&] {
        QString why;
        if (!custom || tool_options::setCustomBaud(fd, settings.baud, &why))
            return true;
        // heldSlave is still -1 for a real device, so there a refused rate is an error. openPty()
        // must set heldSlave before it calls configure().
        if (fd != heldSlave) {
            *error = why;
            return false;
        }
        settingsWarning = why + QStringLiteral(" (a pseudo-terminal has no rate of its own)");
        return true;
    };
    cfsetispeed(&tio, speed);
    cfsetospeed(&tio, speed);
    tio.c_cflag &= ~(CSIZE | PARENB | PARODD | CSTOPB);
    static const tcflag_t sizes[] = {CS5, CS6, CS7, CS8};
    // The size bits were cleared above, so one CS value can be OR-ed in: 7 data bits give index 7
    // - 5 = 2, which is CS7. CLOCAL ignores the modem control lines.
    tio.c_cflag |= sizes[qBound(5, settings.dataBits, 8) - 5] | CREAD | CLOCAL;
    if (settings.parity != 'N')
        tio.c_cflag |= PARENB | (settings.parity == 'O' ? PARODD : 0);
    if (settings.stopBits == 2)
        tio.c_cflag |= CSTOPB;
    // With both at 0 a read returns at once, with 0 when nothing is waiting; readAvailable() takes
    // that as the end of the input.
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    if (tcsetattr(fd, TCSANOW, &tio) == 0)
        return setCustomRate();
    // A pseudo-terminal refuses some character formats; raw 8N1 still works.
    termios plain{};
    tcgetattr(fd, &plain);
    cfmakeraw(&plain);
    cfsetispeed(&plain, speed);
    cfsetospeed(&plain, speed);
    if (tcsetattr(fd, TCSANOW, &plain) != 0) {
        *error = systemError("tcsetattr");
        return false;
    }
    settingsWarning = QStringLiteral("the line keeps 8 data bits, no parity, 1 stop bit");
    return setCustomRate();
}

bool LineEndpoint::openPty(const LineSettings &settings, QString *error)
{
    int master = -1;
    int slave = -1;
    char name[256] = {};
    if (openpty(&master, &slave, name, nullptr, nullptr) != 0) {
        *error = systemError("openpty");
        return false;
    }
    io = master;
    heldSlave = slave;
    hostPath = QString::fromLocal8Bit(name);
    fcntl(master, F_SETFD, FD_CLOEXEC);
    fcntl(slave, F_SETFD, FD_CLOEXEC);
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    return configure(slave, settings, error);
}

bool LineEndpoint::openDevice(const QString &device, const LineSettings &settings, QString *error)
{
    const QByteArray path = device.toLocal8Bit();
    // O_NOCTTY keeps the device from becoming the controlling terminal, and O_NONBLOCK keeps
    // open() from waiting for a carrier.
    const int fd = ::open(path.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        *error = QStringLiteral("cannot open %1: %2")
                     .arg(device, QString::fromLocal8Bit(strerror(errno)));
        return false;
    }
    io = fd;
    hostPath = device;
    return configure(fd, settings, error);
}

bool LineEndpoint::readAvailable(QByteArray *bytes)
{
    bytes->clear();
    char buffer[512];
    // Reads until the line is drained: 1200 waiting bytes can arrive as 512, 512 and 176.
    for (;;) {
        const ssize_t got = ::read(io, buffer, sizeof buffer);
        if (got > 0) {
            bytes->append(buffer, static_cast<int>(got));
            continue;
        }
        if (got == 0)
            return true;
        if (errno == EINTR)
            continue;
        return errno == EAGAIN || errno == EWOULDBLOCK;
    }
}

// done counts the bytes already accepted, so a partial write resumes behind them. The one-second
// limit applies to each wait for room, not to the whole call, and a false result may leave part of
// the bytes sent.
bool LineEndpoint::writeAll(const QByteArray &bytes)
{
    int done = 0;
    while (done < bytes.size()) {
        const ssize_t put = ::write(io, bytes.constData() + done, bytes.size() - done);
        if (put > 0) {
            done += static_cast<int>(put);
            continue;
        }
        if (put < 0 && errno == EINTR)
            continue;
        if (put < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
            return false;
        pollfd room{io, POLLOUT, 0};
        if (::poll(&room, 1, 1000) <= 0)
            return false;
    }
    return true;
}
