// The controller model behind a serial line: bytes in, whole frames to the
// model, replies out (after the delay a fault asks for, in order), and the
// values that change by themselves on a timer.
//
// With pacing, the line is taken as one half-duplex wire at the configured
// baud and framing: a request starts crossing when it arrives or when the
// wire is free, whichever is later, and its reply leaves once request and
// reply would both have crossed. Replies are sent on a timerfd, so their
// times hold to microseconds.
#ifndef TARVIK_SIM_SIMULATOR_H
#define TARVIK_SIM_SIMULATOR_H

#include "controller_model.h"
#include "frame_assembler.h"
#include "line_endpoint.h"
#include "sim_values.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QJsonObject>
#include <QtCore/QList>
#include <QtCore/QTimer>

class QSocketNotifier;

struct SimBehaviour {
    int gapMs = 20;   // inter-byte timeout that drops an unfinished frame
    int tickMs = 250; // period of counters and toggles
    bool trace = false;
    bool pace = false; // hold each reply until it would have crossed the wire
    LiveValues live;
};

class Simulator
{
  public:
    Simulator(ControllerModel &model, LineEndpoint &line, const SimBehaviour &behaviour);
    ~Simulator();

    // Starts watching the line. false when the line failed at once.
    void start();

    // {"injected": {...}, "frames": {...}, "memory": "...", "discardedBytes": n}
    QJsonObject report() const;

    // Set when the line failed (a device that went away); the event loop is
    // asked to quit.
    bool lineFailed() const { return failed; }

  private:
    struct Outgoing {
        QByteArray bytes;
        qint64 dueNs = 0;
    };

    void readLine();
    void handleFrame(const QByteArray &frame, qint64 arrivedNs);
    void sendDue();
    void armSendTimer(qint64 inNs);
    void trace(const char *direction, const QByteArray &bytes, const QString &note) const;

    ControllerModel &model;
    LineEndpoint &line;
    SimBehaviour behaviour;
    FrameAssembler assembler;
    QSocketNotifier *notifier = nullptr;
    QSocketNotifier *sendNotifier = nullptr;
    int sendTimerFd = -1;
    qint64 wireFreeNs = 0; // pacing: when the wire has carried everything so far
    QTimer gapTimer;
    QTimer tickTimer;
    QElapsedTimer clock;
    QList<Outgoing> outgoing;
    bool failed = false;
};

#endif
