// tarvik-host: a reference host runtime for the driver library.
#include "commands.h"
#include "host_options.h"
#include "host_session.h"

#include <QtCore/QCoreApplication>

#include <cstdio>

namespace
{

// One run of a command. The session, and with it the exchange thread, lives
// only inside this function: its destructor joins and destroys the thread
// before main's application object goes.
int runCommand(const HostOptions &options)
{
    HostSession session;
    QString error;
    if (!session.start(options.settings, &error)) {
        std::fprintf(stderr, "tarvik-host: %s\n", error.toLocal8Bit().constData());
        return 1;
    }
    int status = 1;
    switch (options.command) {
    case Command::Poll:
        status = runPoll(session, options.commandOptions);
        break;
    case Command::Read:
        status = runRead(session, options.commandOptions);
        break;
    case Command::Write:
        status = runWrite(session, options.commandOptions);
        break;
    case Command::Stats:
        status = runStats(session, options.commandOptions);
        break;
    case Command::Journal:
        status = runJournal(session, options.commandOptions);
        break;
    }
    session.stop();
    return status;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName("tarvik-host");
    QCoreApplication::setApplicationVersion("1.0.0");

    HostOptions options;
    const int parsed = parseHostOptions(QCoreApplication::arguments(), &options);
    if (parsed != 0)
        return parsed < 0 ? 0 : parsed;

    watchInterrupts();
    return runCommand(options);
}
