// The controller model behind a serial line: bytes in, whole frames to the
// model, replies out (after the delay a fault asks for, in order), and the
// values that change by themselves on a timer.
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
        qint64 dueMs = 0;
    };

    void readLine();
    void handleFrame(const QByteArray &frame);
    void sendDue();
    void trace(const char *direction, const QByteArray &bytes, const QString &note) const;

    ControllerModel &model;
    LineEndpoint &line;
    SimBehaviour behaviour;
    FrameAssembler assembler;
    QSocketNotifier *notifier = nullptr;
    QTimer gapTimer;
    QTimer sendTimer;
    QTimer tickTimer;
    QElapsedTimer clock;
    QList<Outgoing> outgoing;
    bool failed = false;
};

#endif
