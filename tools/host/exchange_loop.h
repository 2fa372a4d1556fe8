// The exchange thread of the host: asks the driver for the next frame
// (ComCommunication), sends it on the serial line, collects the reply and
// hands it back (DataCom), tells the driver how long the reply took
// (ReportReplyTime, in microseconds), and keeps the statistics and the
// request tracker up to date. The line is reopened, with a growing pause, when it is lost.
//
// Every driver call that changes the request lists, on this thread or any
// other, is made while holding lock(); the tracker and the statistics are
// guarded by it too, and changed() is signalled whenever an exchange ends.
// Screen reads (GetRegisterData) need no lock of the host.
#ifndef TARVIK_HOST_EXCHANGE_LOOP_H
#define TARVIK_HOST_EXCHANGE_LOOP_H

#include "driver_api.h"
#include "host_config.h"
#include "line_stats.h"
#include "request_tracker.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QMutex>
#include <QtCore/QWaitCondition>

#include <atomic>

class QThread;
class SerialLine;

class ExchangeLoop
{
  public:
    ExchangeLoop(const DriverApi &api, COM_INFO *info, const LineConfig &line, bool trace);
    ~ExchangeLoop();
    ExchangeLoop(const ExchangeLoop &) = delete;
    ExchangeLoop &operator=(const ExchangeLoop &) = delete;

    // Starts the thread and waits until it has opened the line: false with
    // the reason when the port cannot be opened (the thread has ended then).
    bool start(QString *error);
    // Ends the thread after the exchange under way.
    void stop();

    QMutex &lock() { return driverLock; }
    RequestTracker &tracker() { return requests; }      // under lock()
    QWaitCondition &changed() { return exchangeEnded; } // wait with lock()
    // Tells an idle loop that a request was queued.
    void wake() { idle.wakeAll(); }

    // A copy of the statistics (takes lock()).
    LineStats stats();

  private:
    void run();
    void exchangeOnce(SerialLine &line);
    void takeCallbacks();
    bool reopen(SerialLine &line);
    void pause(int ms);

    const DriverApi &api;
    COM_INFO *info;
    LineConfig lineConfig;
    bool trace;

    QMutex driverLock;
    QWaitCondition exchangeEnded;
    QWaitCondition idle;
    RequestTracker requests;
    LineStats lineStats;
    QElapsedTimer clock;

    QThread *thread = nullptr;
    std::atomic<bool> stopping{false};
    QMutex startLock;
    QWaitCondition started;
    int startState = 0; // 0 waiting, 1 opened, 2 failed
    QString startError;
    int backoffMs = 0;
};

#endif
