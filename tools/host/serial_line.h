// The host's serial line: opens the port with the configured settings and
// performs one frame exchange at a time with blocking calls, on the thread
// that owns it.
#ifndef TARVIK_HOST_SERIAL_LINE_H
#define TARVIK_HOST_SERIAL_LINE_H

#include "host_config.h"

#include <QtCore/QByteArray>
#include <QtSerialPort/QSerialPort>

class SerialLine
{
  public:
    explicit SerialLine(const LineConfig &config);

    bool open(QString *error);
    void close();
    bool isOpen() const { return port.isOpen(); }
    QString portName() const { return config.port; }

    enum class Result {
        Complete, // replyLen bytes (or more) came
        TimedOut, // fewer came before the reply timeout
        LineLost, // a read, write or resource error: the caller closes the line
    };

    // Discards stale input, sends frame and waits until it has left the port,
    // reads until expected bytes have come or the reply timeout (counted from
    // the last byte sent) has passed, then waits for a quiet gap of about two
    // characters (at least 2 ms) and keeps whatever else comes in it, so a
    // long reply is seen whole.
    Result exchange(const QByteArray &frame, int expected, QByteArray *reply);

    // Microseconds from the end of the last exchange's transmission to the
    // last byte of its reply; -1 when no byte came.
    qint64 replyTimeUs() const { return replyUs; }

    // Text of the last line error.
    QString errorText() const { return lastError; }
    // The quiet gap, in milliseconds.
    int quietGapMs() const { return quietGap; }

  private:
    Result fail();
    // Waits up to ms for more input; false on timeout or error (error set).
    bool waitForMore(int ms, bool *lineError);

    LineConfig config;
    QSerialPort port;
    int quietGap = 2;
    qint64 replyUs = -1;
    QString lastError;
};

#endif
