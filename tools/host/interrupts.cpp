/*
 * Turns a signal into a flag and one byte in a pipe, so that both a running command and a blocked
 * wait learn of it.
 */
#include "interrupts.h"

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace
{

volatile std::sig_atomic_t stopRequested = 0;
int pipeFds[2] = {-1, -1};

void onSignal(int)
{
    // Set before the write, so whoever the pipe wakes finds the flag set.
    stopRequested = 1;
    if (pipeFds[1] >= 0) {
        const char byte = 1;
        const ssize_t put = ::write(pipeFds[1], &byte, 1);
        (void)put; // a full pipe is readable already
    }
}

} // namespace

void watchInterrupts()
{
    // A second call keeps the existing pipe.
    if (pipeFds[0] < 0 && ::pipe2(pipeFds, O_CLOEXEC | O_NONBLOCK) != 0)
        pipeFds[0] = pipeFds[1] = -1; // the flag alone still ends every command
    struct sigaction action {
    };
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGHUP, &action, nullptr);
}

bool interrupted()
{
    return stopRequested != 0;
}

int interruptFd()
{
    return pipeFds[0];
}
