#include "host_options.h"

#include <QtCore/QCommandLineParser>

#include <cstdio>

#ifndef TARVIK_DEFAULT_LIBRARY
#define TARVIK_DEFAULT_LIBRARY "libTarvik.so.1"
#endif

namespace
{

int usageError(const QString &message)
{
    std::fprintf(stderr, "tarvik-host: %s\n", message.toLocal8Bit().constData());
    std::fprintf(stderr, "Try 'tarvik-host --help'.\n");
    return 2;
}

// A configuration file that cannot be used: the message names the file.
int configError(const QString &message)
{
    std::fprintf(stderr, "tarvik-host: %s\n", message.toLocal8Bit().constData());
    return 2;
}

bool parseInt(const QString &text, int low, int high, int *value)
{
    bool ok = false;
    const int parsed = text.toInt(&ok, 0);
    if (!ok || parsed < low || parsed > high)
        return false;
    *value = parsed;
    return true;
}

bool parseSeconds(const QString &text, int *ms)
{
    bool ok = false;
    const double seconds = text.toDouble(&ok);
    if (!ok || seconds <= 0.0 || seconds > 86400.0 * 365)
        return false;
    *ms = static_cast<int>(seconds * 1000.0);
    return true;
}

struct CommandName {
    const char *name;
    Command command;
};

const CommandName commandNames[] = {
    {"poll", Command::Poll},   {"read", Command::Read},       {"write", Command::Write},
    {"stats", Command::Stats}, {"journal", Command::Journal},
};

const Command *commandNamed(const QString &name)
{
    for (const CommandName &c : commandNames) {
        if (name == QLatin1String(c.name))
            return &c.command;
    }
    return nullptr;
}

// Options that only some commands take; any other command refuses them.
struct CommandOption {
    QString option;
    QList<Command> commands;
    QString commandsText;
};

const QList<CommandOption> commandOptions = {
    {"once", {Command::Poll}, "poll"},
    {"duration", {Command::Poll, Command::Stats, Command::Journal}, "poll, stats and journal"},
    {"interval", {Command::Poll}, "poll"},
    {"follow", {Command::Journal}, "journal"},
    {"station", {Command::Read, Command::Write, Command::Stats}, "read, write and stats"},
};

} // namespace

int parseHostOptions(const QStringList &arguments, HostOptions *options)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        "Reference host of the driver: loads the library, runs the exchange loop on a\n"
        "serial line and shows what the screens would see.\n"
        "\n"
        "Commands:\n"
        "  poll                     cyclic polling of the configured variables\n"
        "  read TARGET...           one-shot reads, TARGET = NAME or AREA:ADDRESS[:COUNT]\n"
        "  write TARGET=VALUES...   writes (write mode 2), e.g. speed=1500 or 7:10=1,0x20\n"
        "  stats                    polls, then shows the driver's link statistics per station\n"
        "  journal                  polls and shows the driver's exchange journal");
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addPositionalArgument("command", "poll, read, write, stats or journal");
    parser.addPositionalArgument("targets", "ranges of read and write", "[targets...]");
    parser.addOptions({
        {"config", "JSON configuration: line, settings record, variables.", "file"},
        {"library",
         QStringLiteral("Driver library to load (default %1).")
             .arg(QLatin1String(TARVIK_DEFAULT_LIBRARY)),
         "path", QLatin1String(TARVIK_DEFAULT_LIBRARY)},
        {"port", "Serial port (overrides line.port).", "path"},
        {"baud", "Baud rate (overrides line.baud).", "rate"},
        {"data-bits", "Data bits, 5 to 8.", "bits"},
        {"parity", "Parity: none, even or odd.", "parity"},
        {"stop-bits", "Stop bits, 1 or 2.", "bits"},
        {"reply-timeout", "Reply timeout per frame in ms (overrides line.replyTimeoutMs).", "ms"},
        {"station",
         "Station of read and write targets given as AREA:ADDRESS; stats: show only this station.",
         "n"},
        {"once", "poll: stop when every cyclic read has had a good reply."},
        {"duration", "poll, stats, journal: stop after this many seconds.", "seconds"},
        {"follow", "journal: print the entries as they come, until interrupted or --duration."},
        {"interval", "poll: refresh of the live view in ms (default 250).", "ms", "250"},
        {"wait",
         "Longest wait of poll --once, read, write, stats and journal, in seconds (default 10).",
         "seconds", "10"},
        {"json", "Print the result as one JSON object (journal --follow: one per entry)."},
        {"trace", "Print every frame and reply in hex with a decoding, on stderr."},
        {"settle-ms",
         "After a reply that was not good, wait until the line has been quiet this "
         "long before the next frame (default: the reply timeout).",
         "ms"},
        {"quiet-chars",
         "After a complete reply, wait this many characters of quiet for trailing "
         "bytes (default 1.5; raise it for USB adapters).",
         "chars"},
    });

    if (!parser.parse(arguments))
        return usageError(parser.errorText());
    if (parser.isSet("help")) {
        std::fputs(qPrintable(parser.helpText()), stdout);
        return -1;
    }
    if (parser.isSet("version")) {
        std::printf("tarvik-host 1.0.0\n");
        return -1;
    }

    QStringList positional = parser.positionalArguments();
    if (positional.isEmpty())
        return usageError("no command given: poll, read, write, stats or journal");
    const QString command = positional.takeFirst();
    const Command *known = commandNamed(command);
    if (!known)
        return usageError(
            QStringLiteral("unknown command '%1' (poll, read, write, stats or journal)")
                .arg(command));
    options->command = *known;
    const bool targets = options->command == Command::Read || options->command == Command::Write;
    if (!targets && !positional.isEmpty())
        return usageError(
            QStringLiteral("%1 takes no targets ('%2')").arg(command, positional.first()));
    if (targets && positional.isEmpty())
        return usageError(QStringLiteral("%1 needs at least one target").arg(command));
    for (const CommandOption &o : commandOptions) {
        if (parser.isSet(o.option) && !o.commands.contains(options->command))
            return usageError(
                QStringLiteral("--%1 applies to %2 only").arg(o.option, o.commandsText));
    }
    const bool poll = options->command == Command::Poll;

    HostSettings &s = options->settings;
    QString error;
    if (parser.isSet("config") && !loadHostConfig(parser.value("config"), &s.config, &error))
        return configError(error);
    if (poll && !parser.isSet("config"))
        return usageError("poll needs --config with the variables to poll");
    s.library = parser.value("library");
    s.trace = parser.isSet("trace");

    LineConfig &line = s.config.line;
    if (parser.isSet("port"))
        line.port = parser.value("port");
    if (line.port.isEmpty())
        return usageError("no serial port: give --port or line.port in the configuration");
    if (parser.isSet("baud") && !parseInt(parser.value("baud"), 1, 4000000, &line.baud))
        return usageError("--baud: expected a positive number");
    if (parser.isSet("data-bits") && !parseInt(parser.value("data-bits"), 5, 8, &line.dataBits))
        return usageError("--data-bits: expected 5 to 8");
    if (parser.isSet("stop-bits") && !parseInt(parser.value("stop-bits"), 1, 2, &line.stopBits))
        return usageError("--stop-bits: expected 1 or 2");
    if (parser.isSet("parity"))
        line.parity = parser.value("parity").toLower();
    if (parser.isSet("reply-timeout") &&
        !parseInt(parser.value("reply-timeout"), 1, 600000, &line.replyTimeoutMs))
        return usageError("--reply-timeout: expected a number of ms");
    if (!checkLineConfig(line, &error))
        return usageError(error);

    if (parser.isSet("settle-ms") &&
        !parseInt(parser.value("settle-ms"), 0, 600000, &s.timing.settleMs))
        return usageError("--settle-ms: expected 0 to 600000 ms");
    if (parser.isSet("quiet-chars")) {
        bool ok = false;
        const double chars = parser.value("quiet-chars").toDouble(&ok);
        if (!ok || !(chars >= 0.5 && chars <= 10000.0))
            return usageError("--quiet-chars: expected 0.5 to 10000 characters");
        s.timing.quietChars = chars;
    }

    int station = s.config.comInfo.station;
    if (parser.isSet("station") && !parseInt(parser.value("station"), 0, 255, &station))
        return usageError("--station: expected 0 to 255");

    CommandOptions &c = options->commandOptions;
    c.json = parser.isSet("json");
    c.once = parser.isSet("once");
    c.follow = parser.isSet("follow");
    if (options->command == Command::Stats && parser.isSet("station"))
        c.station = station;
    if (parser.isSet("duration") && !parseSeconds(parser.value("duration"), &c.durationMs))
        return usageError("--duration: expected a positive number of seconds");
    if (!parseInt(parser.value("interval"), 10, 60000, &c.intervalMs))
        return usageError("--interval: expected 10 to 60000 ms");
    if (!parseSeconds(parser.value("wait"), &c.waitMs))
        return usageError("--wait: expected a positive number of seconds");

    for (const QString &text : positional) {
        Target target;
        const bool ok = options->command == Command::Read
                            ? parseReadTarget(text, s.config, &target, &error)
                            : parseWriteTarget(text, s.config, &target, &error);
        if (!ok)
            return usageError(error);
        if (!target.variable)
            target.station = station;
        c.targets.append(target);
    }
    // Writes go to the controller only in write mode 2.
    if (options->command == Command::Write)
        s.config.comInfo.writeMode = 2;
    return 0;
}
