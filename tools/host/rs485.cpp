#include "rs485.h"

#include <cerrno>
#include <cstring>
#include <linux/serial.h>
#include <sys/ioctl.h>

namespace
{

// What a port answers to an RS-485 request it has no driver support for:
// pseudo-terminals and many USB adapters refuse the ioctl itself, ports of
// some UART drivers read back a mode but refuse to set it.
bool unsupported(int e)
{
    return e == ENOTTY || e == EINVAL || e == ENOSYS || e == EOPNOTSUPP || e == ENOTSUP;
}

QString unsupportedText(const QString &port, int e)
{
    return QStringLiteral("--rs485: %1 does not support the kernel's RS-485 mode (%2); use a port "
                          "with RS-485 support or leave out --rs485")
        .arg(port, QString::fromLocal8Bit(std::strerror(e)));
}

} // namespace

bool enableRs485(int fd, const QString &port, QString *error)
{
    serial_rs485 mode;
    std::memset(&mode, 0, sizeof mode);
    // Start from what the port has (its delays, its termination), so only
    // the switch is ours.
    if (::ioctl(fd, TIOCGRS485, &mode) != 0) {
        const int e = errno;
        *error = unsupported(e) ? unsupportedText(port, e)
                                : QStringLiteral("--rs485: cannot read the RS-485 mode of %1: %2")
                                      .arg(port, QString::fromLocal8Bit(std::strerror(e)));
        return false;
    }
    mode.flags |= SER_RS485_ENABLED | SER_RS485_RTS_ON_SEND;
    mode.flags &= ~static_cast<__u32>(SER_RS485_RTS_AFTER_SEND);
    if (::ioctl(fd, TIOCSRS485, &mode) != 0) {
        const int e = errno;
        *error = unsupported(e) ? unsupportedText(port, e)
                                : QStringLiteral("--rs485: %1 refuses the kernel's RS-485 mode: %2")
                                      .arg(port, QString::fromLocal8Bit(std::strerror(e)));
        return false;
    }
    return true;
}
