// The kernel's RS-485 mode of a serial port (TIOCSRS485): the driver of the
// port switches the transmitter on with RTS while it sends and off again
// afterwards, so a half-duplex line is free for the reply.
#ifndef TARVIK_HOST_RS485_H
#define TARVIK_HOST_RS485_H

#include <QtCore/QString>

// Switches the open port fd into RS-485 mode, RTS on while sending. false
// with a message naming the port when the device does not support the mode
// or refuses it.
bool enableRs485(int fd, const QString &port, QString *error);

#endif
