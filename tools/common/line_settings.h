// Serial line settings the tools accept: the baud rates a serial port
// driver of this system supports by name (the termios rates), data bits,
// parity and stop bits. Any other baud rate needs --custom-baud, since most
// adapters give a nearby rate instead, or none, without saying so.
#ifndef TARVIK_TOOLS_LINE_SETTINGS_H
#define TARVIK_TOOLS_LINE_SETTINGS_H

#include <QtCore/QList>
#include <QtCore/QString>

namespace tool_options
{

// The standard rates, ascending.
const QList<int> &standardBaudRates();
bool isStandardBaud(int baud);
// The termios speed constant (B9600, ...) of a standard rate.
bool termiosSpeed(int baud, unsigned *speed);

// Highest rate given with --custom-baud.
constexpr int kHighestCustomBaud = 4000000;

// false and a message naming the setting. A non-standard rate is accepted
// only when custom is set (and then from 1 to kHighestCustomBaud).
bool checkBaud(int baud, bool custom, QString *error);
bool checkDataBits(int bits, QString *error);
bool checkStopBits(int bits, QString *error);
// "none", "even" or "odd", in any case: 'N', 'E' or 'O', or 0 for anything else.
char parityLetter(const QString &text);

} // namespace tool_options

#endif
