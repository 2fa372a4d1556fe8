// tarvik-host: a reference host runtime for the driver library.
#include "command_line.h"
#include "commands.h"
#include "exit_status.h"
#include "host_messages.h"
#include "host_options.h"
#include "host_session.h"
#include "settings_header.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>

#include <cstdio>
#include <memory>
#include <unistd.h>
#include <vector>

namespace
{

// The settings line at the start, unless --quiet: poll prints it on stdout
// (a poll on a terminal draws it in its table), the other commands, whose
// stdout is their result, and any command with --json on stderr.
void printSettings(const HostOptions &options)
{
    const CommandOptions &c = options.commandOptions;
    const bool poll = options.command == Command::Poll;
    if (c.view.quiet)
        return;
    if (poll && !c.json && ::isatty(STDOUT_FILENO))
        return;
    std::FILE *to = poll && !c.json ? stdout : stderr;
    if (options.moreLines.isEmpty()) {
        std::fprintf(to, "%s\n",
                     settingsHeader(options.settings.config, options.settings.timing)
                         .toLocal8Bit()
                         .constData());
    } else {
        // Several lines: each line's settings, named by its port.
        std::fprintf(to, "%s: %s\n", options.settings.config.line.port.toLocal8Bit().constData(),
                     settingsHeader(options.settings.config, options.settings.timing)
                         .toLocal8Bit()
                         .constData());
        for (const HostLine &line : options.moreLines)
            std::fprintf(to, "%s: %s\n", line.settings.config.line.port.toLocal8Bit().constData(),
                         settingsHeader(line.settings.config, line.settings.timing)
                             .toLocal8Bit()
                             .constData());
    }
    std::fflush(to);
}

// Settings that put the values at risk, on stderr whatever else is printed.
void printWarnings(const HostOptions &options)
{
    for (const QString &w : settingsWarnings(options.settings.config.line, options.settings.timing))
        std::fprintf(stderr, "tarvik-host: warning: %s%s\n",
                     options.moreLines.isEmpty()
                         ? ""
                         : (options.settings.config.line.port + ": ").toLocal8Bit().constData(),
                     w.toLocal8Bit().constData());
    for (const HostLine &line : options.moreLines) {
        for (const QString &w : settingsWarnings(line.settings.config.line, line.settings.timing))
            std::fprintf(stderr, "tarvik-host: warning: %s: %s\n",
                         line.settings.config.line.port.toLocal8Bit().constData(),
                         w.toLocal8Bit().constData());
    }
    std::fflush(stderr);
}

// Says that a line's port was lost during a command that is not poll
// (poll has said so already): true when it was.
bool sayPortLost(HostSession &session)
{
    const LineStats stats = session.loop().stats();
    if (stats.lineLost <= 0)
        return false;
    std::fprintf(stderr, "tarvik-host: the port %s was lost %lld time(s) during the run%s\n",
                 SerialLine::portPath(session.lineName()).toLocal8Bit().constData(),
                 static_cast<long long>(stats.lineLost),
                 stats.lineLost > stats.reopened ? " and is still gone" : "");
    return true;
}

// A run of several lines: a session, an instance and an exchange thread
// per line, all started before the command looks at any. poll shows them
// in one table; read and write do each line's requests in turn, under the
// line's name, every line open from the start.
int runLines(const HostOptions &options)
{
    std::vector<std::unique_ptr<HostSession>> sessions;
    QList<HostSettings> settings{options.settings};
    for (const HostLine &line : options.moreLines)
        settings.append(line.settings);
    for (HostSettings &s : settings)
        s.severalLines = true;
    for (const HostSettings &s : settings) {
        sessions.push_back(std::make_unique<HostSession>());
        QString error;
        if (!sessions.back()->start(s, &error)) {
            std::fprintf(stderr, "tarvik-host: %s\n", error.toLocal8Bit().constData());
            const int status = sessions.back()->driver().complete() ? exitPort : exitFailure;
            if (options.commandOptions.json) {
                const QJsonObject out{
                    {"error", error}, {"line", s.config.line.port}, {"exitStatus", status}};
                std::printf("%s\n", QJsonDocument(out).toJson(QJsonDocument::Compact).constData());
                std::fflush(stdout);
            }
            return status;
        }
    }
    QList<HostSession *> lines;
    for (const auto &session : sessions)
        lines.append(session.get());
    if (options.command == Command::Poll)
        return runPollLines(lines, options.commandOptions);

    int status = exitOk;
    for (int i = 0; i < lines.size(); ++i) {
        CommandOptions c = options.commandOptions;
        if (i > 0)
            c.targets = options.moreLines.at(i - 1).targets;
        std::printf("line %s:\n", lines.at(i)->lineName().toLocal8Bit().constData());
        std::fflush(stdout);
        const int one =
            options.command == Command::Read ? runRead(*lines.at(i), c) : runWrite(*lines.at(i), c);
        status = status == exitOk ? one : status;
    }
    for (HostSession *line : lines)
        line->stop();
    for (HostSession *line : lines) {
        if (sayPortLost(*line))
            status = exitPort;
    }
    return status;
}

// One run of a command. The session, and with it the exchange thread, lives
// only inside this function: its destructor joins and destroys the thread
// before main's application object goes.
int runCommand(const HostOptions &options)
{
    if (!options.moreLines.isEmpty())
        return runLines(options);
    HostSession session;
    QString error;
    if (!session.start(options.settings, &error)) {
        std::fprintf(stderr, "tarvik-host: %s\n", error.toLocal8Bit().constData());
        const int status = session.driver().complete() ? exitPort : exitFailure;
        // A script reading --json gets an object whatever went wrong.
        if (options.commandOptions.json) {
            const QJsonObject out{
                {"error", error},
                {"exitStatus", status},
                {"warnings", QJsonArray::fromStringList(settingsWarnings(
                                 options.settings.config.line, options.settings.timing))}};
            std::printf("%s\n", QJsonDocument(out).toJson(QJsonDocument::Compact).constData());
            std::fflush(stdout);
        }
        return status;
    }
    int status = exitFailure;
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
    // The port comes first, for every command: poll has said so already.
    if (options.command != Command::Poll && sayPortLost(session))
        status = exitPort;
    return status;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName("tarvik-host");
    QCoreApplication::setApplicationVersion(tool_options::toolVersion());

    HostOptions options;
    const int parsed = parseHostOptions(QCoreApplication::arguments(), &options);
    if (parsed != 0)
        return parsed < 0 ? exitOk : parsed;

    QString error;
    if (!host_messages::setUpTrace(options.settings.trace, options.settings.traceFile, &error)) {
        std::fprintf(stderr, "tarvik-host: %s\n", error.toLocal8Bit().constData());
        return exitFailure;
    }
    watchInterrupts();
    printWarnings(options);
    printSettings(options);
    int status = runCommand(options);
    if (!host_messages::closeTraceFile(&error)) {
        std::fprintf(stderr, "tarvik-host: %s\n", error.toLocal8Bit().constData());
        status = status == exitOk ? exitFailure : status;
    }
    return status;
}
