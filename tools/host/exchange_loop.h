// The exchange thread of the host: asks the driver for the next frame
// (ComCommunication), sends it on the serial line, collects the reply and
// hands it back (DataCom), tells the driver how long the reply took
// (ReportReplyTime, in microseconds), and keeps the statistics and the
// request tracker up to date. The line is reopened, with a growing pause, when it is lost.
// After a reply that was not good, and before the first frame on a port it
// has just opened or reopened, the line settles (SerialLine), so a late
// reply, of this run or of the program that used the port before, is
// discarded rather than taken as the reply to the next request.
//
// Ownership: the ExchangeLoop owns its QThread alone (created in start(),
// joined and destroyed in stop(), which the destructor calls). Its owner, the
// HostSession, is destroyed before the QCoreApplication, so the thread has
// always ended and been destroyed before the application object goes.
//
// Every driver call that changes the request lists, on this thread or any
// other, is made while holding lock(); the tracker and the statistics are
// guarded by it too. changed() is signalled for what a waiter looks for, not
// after every exchange: a request of the host's own ended or was told its
// status, a variable of the cyclic read list had its first good reply, the
// first turn of the read list ended (and every turn, with setCycleWakes),
// the line was lost or the loop stopped, or a signal came while the loop was
// idle or paused. A waiter that shows something over time (a table, the
// journal) wakes itself at its own interval.
// Screen reads (GetRegisterData) need no lock of the host.
#ifndef TARVIK_HOST_EXCHANGE_LOOP_H
#define TARVIK_HOST_EXCHANGE_LOOP_H

#include "cycle_pacer.h"
#include "driver_api.h"
#include "host_config.h"
#include "line_stats.h"
#include "request_tracker.h"
#include "serial_line.h"
#include "value_state.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QHash>
#include <QtCore/QMutex>
#include <QtCore/QPair>
#include <QtCore/QWaitCondition>

#include <atomic>
#include <memory>

class QThread;

class ExchangeLoop
{
  public:
    ExchangeLoop(const DriverApi &api, COM_INFO *info, const LineConfig &line,
                 const LineTiming &timing, bool trace);
    ~ExchangeLoop();
    ExchangeLoop(const ExchangeLoop &) = delete;
    ExchangeLoop &operator=(const ExchangeLoop &) = delete;

    // Starts the thread and waits until it has opened the line and let it
    // settle (up to the settle time; a signal or stop() ends it): false with
    // the reason when the port cannot be opened (the thread has ended then).
    bool start(QString *error);
    // Ends the thread after the exchange under way (a settle before the next
    // frame ends at once; after a signal every wait does), joins and
    // destroys it. Idempotent.
    void stop();

    QMutex &lock() { return driverLock; }
    RequestTracker &tracker() { return requests; }      // under lock()
    QWaitCondition &changed() { return exchangeEnded; } // wait with lock()
    // Whether changed() is signalled at the end of every turn of the cyclic
    // read list, for a waiter that records each (CSV); under lock().
    void setCycleWakes(bool on) { cycleWakes = on; }
    // The watch of the polled values, told after every exchange that ended
    // (under lock()); set before start(), it stays the caller's.
    void setWatch(ValueWatch *w) { watch = w; }
    // The period of a turn of the cyclic read list, 0 (the default) for as
    // fast as the line allows; set before start().
    void setCyclePeriod(int ms) { pacer.setPeriod(ms); }
    // Put before each trace line: the line's name in a run of several
    // lines ("/dev/ttyS1: "), nothing otherwise; set before start().
    void setTracePrefix(const QString &prefix) { tracePrefix = prefix; }
    // Tells an idle loop that a request was queued.
    void wake() { idle.wakeAll(); }

    // A copy of the statistics (takes lock()).
    LineStats stats();

    // What went out for a request of the host (owner kind and id): a link
    // exchange's probe, and the frame that carries the request itself
    // (relay: its only frame). Under lock().
    struct Sent {
        bool probe = false;
        bool request = false;
    };
    Sent sentFor(int ownerKind, int ownerId) const
    {
        return sentFrames.value(qMakePair(ownerKind, ownerId));
    }

  private:
    void run();
    // false when the line was told to stop.
    bool exchangeOnce(SerialLine &line);
    // true when there were any.
    bool takeCallbacks();
    // Copies the line's count of discarded input into the statistics (under lock()).
    void countDiscarded(const SerialLine &line);
    bool reopen(SerialLine &line);
    void pause(int ms);

    const DriverApi &api;
    COM_INFO *info;
    LineConfig lineConfig;
    LineTiming lineTiming;
    bool trace;
    QString tracePrefix;

    QMutex driverLock;
    QWaitCondition exchangeEnded;
    QWaitCondition idle;
    RequestTracker requests;
    ValueWatch *watch = nullptr;
    LineStats lineStats;
    QHash<QPair<int, int>, Sent> sentFrames; // requests of the host's own owner kinds
    QElapsedTimer clock;
    CyclePacer pacer;        // under lock()
    bool cycleWakes = false; // under lock()

    std::unique_ptr<QThread> thread;
    std::atomic<bool> stopping{false};
    int stopFd = -1; // eventfd, readable once stop() was called; polled by the line
    QMutex startLock;
    QWaitCondition started;
    int startState = 0; // 0 waiting, 1 opened, 2 failed
    QString startError;
    int backoffMs = 0;
};

#endif
