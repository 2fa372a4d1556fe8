/*
 * The signal handler writes one byte to a pipe, and a notifier on the read end drains it and quits
 * the event loop.
 */
#include "signal_watch.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QSocketNotifier>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace
{

int pipeFds[2] = {-1, -1};

void onSignal(int)
{
    // Only write() is called here because it is async-signal-safe, which Qt calls are not.
    const char byte = 1;
    const ssize_t ignored = ::write(pipeFds[1], &byte, 1);
    (void)ignored;
}

} // namespace

bool SignalWatch::install()
{
    // Non-blocking ends let the drain loop stop at an empty pipe.
    if (::pipe2(pipeFds, O_CLOEXEC | O_NONBLOCK) != 0)
        return false;
    notifier = new QSocketNotifier(pipeFds[0], QSocketNotifier::Read);
    QObject::connect(notifier, &QSocketNotifier::activated, [] {
        char buffer[16];
        while (::read(pipeFds[0], buffer, sizeof buffer) > 0) {
        }
        QCoreApplication::quit();
    });
    struct sigaction action {
    };
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    return true;
}

SignalWatch::~SignalWatch()
{
    delete notifier;
}
