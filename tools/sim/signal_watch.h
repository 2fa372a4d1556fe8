// Turns SIGINT and SIGTERM into a call of QCoreApplication::quit() on the
// event loop, through a self-pipe, so the program ends cleanly.
#ifndef TARVIK_SIM_SIGNAL_WATCH_H
#define TARVIK_SIM_SIGNAL_WATCH_H

class QSocketNotifier;

class SignalWatch
{
  public:
    // Installs the handlers; false when the pipe cannot be made.
    bool install();
    ~SignalWatch();

  private:
    QSocketNotifier *notifier = nullptr;
};

#endif
