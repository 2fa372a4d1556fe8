// SIGINT, SIGTERM and SIGHUP end the host: the command that runs notices
// interrupted() and stops, and a wait on the line ends at once because the
// signal also makes interruptFd() readable (a self-pipe).
#ifndef TARVIK_HOST_INTERRUPTS_H
#define TARVIK_HOST_INTERRUPTS_H

// Installs the handlers and makes the pipe. Call once, before any thread starts.
void watchInterrupts();
bool interrupted();
// Readable for good once a signal came; -1 before watchInterrupts(). Never read it.
int interruptFd();
// JSON status of a request still waiting at the end: "interrupted" after a
// signal, "no_answer" when the wait ran out.
inline const char *waitingStatusName()
{
    return interrupted() ? "interrupted" : "no_answer";
}

#endif
