// A baud rate that termios has no constant for, set on an open terminal
// through the kernel's termios2 interface (BOTHER). Kept apart from
// line_settings.cpp: the kernel's termios2 header cannot share a file with
// the C library's termios.h.
#ifndef TARVIK_TOOLS_CUSTOM_BAUD_H
#define TARVIK_TOOLS_CUSTOM_BAUD_H

#include <QtCore/QString>

namespace tool_options
{

// Sets input and output speed of fd to baud; false and the reason when the
// device refuses it.
bool setCustomBaud(int fd, int baud, QString *error);

} // namespace tool_options

#endif
