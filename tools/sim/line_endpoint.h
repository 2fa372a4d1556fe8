// The simulator's end of a serial line: either the master side of a new
// pseudo-terminal pair (the host opens the slave path) or an existing serial
// device. Raw mode, no echo, non-blocking reads.
#ifndef TARVIK_SIM_LINE_ENDPOINT_H
#define TARVIK_SIM_LINE_ENDPOINT_H

#include <QtCore/QByteArray>
#include <QtCore/QString>

struct LineSettings {
    int baud = 9600;
    int dataBits = 8;
    char parity = 'N'; // 'N', 'E' or 'O'
    int stopBits = 1;
};

class LineEndpoint
{
  public:
    LineEndpoint() = default;
    LineEndpoint(const LineEndpoint &) = delete;
    LineEndpoint &operator=(const LineEndpoint &) = delete;
    ~LineEndpoint();

    // Creates a pseudo-terminal pair. The slave stays open here as well, so
    // a host may close and reopen it without the master seeing a hang-up.
    bool openPty(const LineSettings &settings, QString *error);
    // Opens and configures an existing serial device.
    bool openDevice(const QString &device, const LineSettings &settings, QString *error);

    int fd() const { return io; }
    // The path a host opens.
    QString path() const { return hostPath; }
    // Line settings could not all be applied (a pty keeps 8 bits, no parity).
    QString warning() const { return settingsWarning; }
    // The settings asked for (what a wire at them would carry).
    const LineSettings &settings() const { return asked; }
    // Nanoseconds one character takes at those settings: start bit, data
    // bits, parity bit, stop bits.
    qint64 charTimeNs() const;

    // Reads what is there; empty when nothing. false on a read error.
    bool readAvailable(QByteArray *bytes);
    // Writes every byte, waiting up to a second for room; false on failure.
    bool writeAll(const QByteArray &bytes);

  private:
    bool configure(int fd, const LineSettings &settings, QString *error);

    int io = -1;
    int heldSlave = -1;
    QString hostPath;
    QString settingsWarning;
    LineSettings asked;
};

#endif
