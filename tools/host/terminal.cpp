/*
 * Asks the kernel for the window size on each call, with a default when that fails or reports 0.
 */
#include "terminal.h"

#include <sys/ioctl.h>

namespace
{

bool windowSize(int fd, winsize *size)
{
    *size = winsize{};
    return ::ioctl(fd, TIOCGWINSZ, size) == 0;
}

} // namespace

int terminalColumns(int fd)
{
    winsize size;
    return windowSize(fd, &size) && size.ws_col > 0 ? size.ws_col : 80;
}

int terminalRows(int fd)
{
    winsize size;
    return windowSize(fd, &size) && size.ws_row > 0 ? size.ws_row : 24;
}
