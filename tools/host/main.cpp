// tarvik-host: a reference host runtime for the driver library.
#include "commands.h"
#include "host_options.h"
#include "host_session.h"

#include <QtCore/QCoreApplication>

#include <cstdio>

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
    HostSession session;
    QString error;
    if (!session.start(options.settings, &error)) {
        std::fprintf(stderr, "tarvik-host: %s\n", error.toLocal8Bit().constData());
        return 1;
    }
    switch (options.command) {
    case Command::Poll:
        return runPoll(session, options.commandOptions);
    case Command::Read:
        return runRead(session, options.commandOptions);
    case Command::Write:
        return runWrite(session, options.commandOptions);
    case Command::Stats:
        return runStats(session, options.commandOptions);
    case Command::Journal:
        return runJournal(session, options.commandOptions);
    }
    return 1;
}
