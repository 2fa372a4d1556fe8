/*
 * Reads the terminal's current settings, replaces the speeds and writes them back, so the other
 * modes keep their values.
 */
#include "custom_baud.h"

#include <asm/termbits.h>
#include <sys/ioctl.h>

#include <cerrno>
#include <cstring>

namespace tool_options
{

bool setCustomBaud(int fd, int baud, QString *error)
{
    struct termios2 tio {
    };
    if (::ioctl(fd, TCGETS2, &tio) == 0) {
        // Old codes are cleared for output and, shifted by IBSHIFT, for input: OR-ing BOTHER over
        // them would leave a mixed code.
        tio.c_cflag &= ~(CBAUD | (CBAUD << IBSHIFT));
        tio.c_cflag |= BOTHER | (BOTHER << IBSHIFT);
        tio.c_ispeed = speed_t(baud);
        tio.c_ospeed = speed_t(baud);
        if (::ioctl(fd, TCSETS2, &tio) == 0)
            return true;
    }
    *error = QStringLiteral("the device refuses baud rate %1: %2")
                 .arg(baud)
                 .arg(QString::fromLocal8Bit(std::strerror(errno)));
    return false;
}

} // namespace tool_options
