// The host's serial line: opens the port with the configured settings and
// performs one frame exchange at a time on the thread that owns it.
//
// QSerialPort opens the port, takes its lock file and applies the line
// settings; the exchange itself reads and writes the port's descriptor with
// ppoll, so that its waits have microsecond resolution and can end at once:
// the owner passes two descriptors that are polled beside the port, never
// read. stopFd ends only waits before the frame goes out (settling), so an
// exchange under way still gets its reply; abortFd ends any wait (the host
// was interrupted).
//
// Timing of one exchange, in as few system calls as it can be done: a write,
// a ppoll and a read for each piece of the reply, and one ppoll for the quiet
// time (no call spins, at any baud):
//   - before the frame: input that is waiting belongs to no exchange of ours
//     and is discarded (one read, left out when the frame follows the end of
//     the last reply's quiet time within kFreshLookUs). After a failed reply,
//     and before the first frame on
//     a port just opened (or opened again), the line settles first: input
//     is discarded until nothing has come for the settle time (at most
//     kSettleRounds settle times on a line that never goes quiet). A port
//     just opened may still receive the reply to a frame that the previous
//     program on it sent last and left unanswered;
//   - the reply is read until its expected length has come or the reply
//     timeout (counted from the moment the last byte of the frame has left,
//     reckoned from the frame's length at the line's baud and framing) has
//     passed;
//   - once the expected length has come, bytes that follow within the quiet
//     time (quietChars characters at the line's baud and framing) still
//     belong to the reply, so a reply that is too long is seen whole. The
//     quiet time is one ppoll that sleeps (the owner's thread keeps its
//     timer slack small, so the sleep ends on time).
//
// A reply that comes later than reply timeout + settle time after its frame
// cannot be told from the reply to the next frame: that is the bound of what
// any host can tell on a line whose replies name no request.
#ifndef TARVIK_HOST_SERIAL_LINE_H
#define TARVIK_HOST_SERIAL_LINE_H

#include "host_config.h"

#include <QtCore/QByteArray>
#include <QtSerialPort/QSerialPort>

#include <limits>

// How the line waits; the defaults are what the host uses without options.
struct LineTiming {
    int settleMs = -1; // quiet time after a failed reply and on opening; -1: the reply timeout
    double quietChars = 1.5; // quiet time after a complete reply, in characters
};

class SerialLine
{
  public:
    // Settles on a line that never goes quiet end after this many settle times.
    static constexpr int kSettleRounds = 4;
    // A frame that goes out within this long (or the quiet time, when longer)
    // of the end of the last reply's quiet time does not look for stale
    // input first.
    static constexpr qint64 kFreshLookUs = 100;

    // stopFd, abortFd: see above; -1 for none.
    SerialLine(const LineConfig &config, const LineTiming &timing, int stopFd = -1,
               int abortFd = -1);

    bool open(QString *error);
    void close();
    bool isOpen() const { return port.isOpen(); }
    // The path the port is opened at (see portPath()); every message names it.
    QString portName() const { return path; }
    // A port as the engineer names it: a name with a slash is a path,
    // relative to the working directory unless it starts with one
    // ("run/rel", "./ttyS0", "/dev/ttyUSB0"); a bare name is a device under
    // /dev ("ttyUSB0" is /dev/ttyUSB0). The result is absolute.
    static QString portPath(const QString &name);

    enum class Result {
        Complete, // replyLen bytes (or more) came
        TimedOut, // fewer came before the reply timeout
        LineLost, // a read, write or resource error: the caller closes the line
        Stopped,  // stopFd (before sending) or abortFd fired: nothing more is to be done
    };

    // Discards stale input (after settling, when the last reply failed or
    // the port was just opened), sends frame, reads the reply as described
    // above.
    Result exchange(const QByteArray &frame, int expected, QByteArray *reply);

    // The settle a port just opened needs, done now rather than before the
    // first frame (nothing to do when it was done already): Complete,
    // Stopped (it is then still to be done) or LineLost.
    Result settleAfterOpening();

    // The reply just read was not good (nothing or too little came, or the
    // driver refused it): the next exchange settles first.
    void replyFailed() { pendingSettle = Settle::AfterFailure; }

    // Whether the last exchange's frame went out whole (a Stopped or
    // LineLost exchange may have ended before it did).
    bool frameSent() const { return sent; }

    // Microseconds from the end of the last exchange's transmission (the
    // frame's characters after its write) to the last byte of its reply; -1
    // when no byte came, 0 when it came sooner (a pseudo-terminal).
    qint64 replyTimeUs() const { return replyUs; }

    // Text of the last line error.
    QString errorText() const { return lastError; }

    // The waits, in microseconds.
    qint64 quietTimeUs() const { return quietUs; }
    qint64 settleTimeUs() const { return settleUs; }
    // Microseconds one character takes on the line.
    static qint64 charTimeUs(const LineConfig &config);

    // Input discarded since the line was made: bytes (on opening too),
    // settles done after a failed reply, and of them those that ended on a
    // line that did not go quiet.
    struct Discarded {
        qint64 lateBytes = 0;
        qint64 settles = 0;
        qint64 noisySettles = 0;
    };
    Discarded discarded() const { return counts; }

  private:
    enum class Wait { Ready, Quiet, Stopped, Error };
    enum class Settle { None, AfterFailure, Opened };
    // Waits until the port is readable (or writable), up to timeoutUs
    // (negative: no limit); stopFd counts only before the frame is sent.
    Wait waitFor(short events, qint64 timeoutUs, bool beforeSending = false);
    // Appends what the port holds; false on a read error or hang-up.
    bool readAvailable(QByteArray *into);
    // Complete, Stopped or LineLost.
    Result writeAll(const QByteArray &frame);
    // Discards input; when settling, until the line has been quiet for the
    // settle time. Complete, Stopped or LineLost.
    Result discardInput(Settle settle);
    Result fail(const QString &text);

    LineConfig config;
    QString path;
    int stopFd;
    int abortFd;
    QSerialPort port;
    int fd = -1;
    qint64 quietUs = 0;
    qint64 settleUs = 0;
    qint64 charUs = 1;
    // When the last complete reply's quiet time ended (see exchange()).
    qint64 quietSinceUs = std::numeric_limits<qint64>::min() / 2;
    qint64 replyUs = -1;
    bool sent = false;
    Settle pendingSettle = Settle::None;
    Discarded counts;
    QByteArray scratch;
    QString lastError;
};

#endif
