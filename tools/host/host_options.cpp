/*
 * Turns the command line into HostOptions, or into a non-zero result when the run should not go
 * on. parseHostOptions() cuts the arguments at every --port after the first and passes each part
 * to parseOneLine(), which loads the configuration, lays the options over it and reads the targets
 * last. The first part fills the caller's options directly. Each later part is completed with the
 * command and the target-shaping options of the first, parsed into a HostOptions of its own, and
 * kept as a HostLine in moreLines with the run-wide settings copied in.
 */
#include "host_options.h"

#include "command_line.h"
#include "exit_status.h"
#include "host_manual.h"
#include "line_settings.h"
#include "option_numbers.h"
#include "serial_line.h"
#include "usage_error.h"

#include <QtCore/QCommandLineParser>

#include <algorithm>
#include <cstdio>
#include <iterator>

#ifndef TARVIK_DEFAULT_LIBRARY
// Serves both as the default value of --library and in its help text; a build may define another
// name beforehand.
#define TARVIK_DEFAULT_LIBRARY "libTarvik.so.1"
#endif

namespace
{

constexpr char program[] = "tarvik-host";

int usageError(const QString &message)
{
    return tool_options::usageError(program, message);
}

// A configuration file that cannot be used: the message names the file.
int configError(const QString &message)
{
    return tool_options::inputError(program, message);
}

// Longest --duration and --wait: the time in ms must fit an int.
constexpr double longestSeconds = 2000000.0;

struct CommandName {
    const char *name;
    Command command;
};

// Read in both directions: commandNamed() goes from word to command, and parseHostOptions() goes
// back from command to word to rebuild the command line of a later group.
const CommandName commandNames[] = {
    {"poll", Command::Poll},   {"read", Command::Read},       {"write", Command::Write},
    {"stats", Command::Stats}, {"journal", Command::Journal},
};

// The match is exact, including case. The result points into the static table and is null for an
// unknown word.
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
    // The option is named without dashes. commandsText is the wording of commands for the error
    // message, so the two have to be edited together.
    QString option;
    QList<Command> commands;
    QString commandsText;
};

// An option missing from this list, such as --wait or --json, is not refused by the command check
// in parseOneLine(). With the entries below, "stats --csv" ends in "--csv applies to poll only".
const QList<CommandOption> commandOptions = {
    {"once", {Command::Poll}, "poll"},
    {"duration", {Command::Poll, Command::Stats, Command::Journal}, "poll, stats and journal"},
    {"interval", {Command::Poll}, "poll"},
    {"follow", {Command::Journal}, "journal"},
    {"station",
     {Command::Poll, Command::Read, Command::Write, Command::Stats},
     "poll, read, write and stats"},
    {"max-age", {Command::Poll}, "poll"},
    {"format", {Command::Poll, Command::Write}, "poll and write"},
    {"word-order", {Command::Poll, Command::Write}, "poll and write"},
    {"csv", {Command::Poll}, "poll"},
    {"poll-config", {Command::Read, Command::Write}, "read and write"},
    {"rate", {Command::Poll}, "poll"},
};

// Declared ahead because parseHostOptions() calls it, while its body stands in the unnamed
// namespace reopened further down.
int parseOneLine(const QStringList &arguments, HostOptions *options);

// The options a --port group after the first may give: those of its line.
// The value says whether the option takes a value.
struct LineOption {
    // The name is the long form without dashes; a shortName of 0 means there is no short form.
    const char *name;
    char shortName;
    bool value;
};
// splitAtPorts() uses this table to step over values and groupFault() uses it to decide what a
// later group may contain. The value flag has to agree with the option's declaration in
// parseOneLine(): were it false for --config, a file name that looks like --port would start a new
// line.
const LineOption lineOptions[] = {
    {"port", 'p', true},       {"config", 'c', true},      {"baud", 'b', true},
    {"custom-baud", 0, false}, {"data-bits", 0, true},     {"parity", 0, true},
    {"stop-bits", 0, true},    {"reply-timeout", 0, true}, {"station", 0, true},
    {"settle-ms", 0, true},    {"quiet-chars", 0, true},   {"rs485", 0, false},
};

// Options of the whole run that shape the targets of every line: each
// group is read with them as the first group gave them.
const LineOption targetShapingOptions[] = {
    {"poll-config", 0, false},
    {"format", 'f', true},
    {"word-order", 0, true},
};

// The option a token names: "port" for --port, --port=X, -p and -pX;
// empty for a token that is no option. *attached: the value is in the token.
QString optionName(const QString &token, bool *attached)
{
    *attached = false;
    // The size test leaves a bare "--" to the end of the function, where it counts as no option.
    // For "--port=X" the equals sign is at index 6, so mid(2, 4) gives "port"; without one, the
    // length -1 takes the rest of the token.
    if (token.startsWith(QLatin1String("--")) && token.size() > 2) {
        const int equals = token.indexOf('=');
        *attached = equals > 0;
        return token.mid(2, equals > 0 ? equals - 2 : -1);
    }
    // A lone "-" is too short to match and counts as a plain argument. For "-pX" the letter
    // decides the name, and the extra characters mean that the value is attached.
    if (token.size() >= 2 && token.at(0) == QLatin1Char('-') && token != QLatin1String("--")) {
        const QChar letter = token.at(1);
        for (const LineOption &o : lineOptions) {
            if (o.shortName && letter == QLatin1Char(o.shortName)) {
                *attached = token.size() > 2;
                return QLatin1String(o.name);
            }
        }
        for (const LineOption &o : targetShapingOptions) {
            if (o.shortName && letter == QLatin1Char(o.shortName)) {
                *attached = token.size() > 2;
                return QLatin1String(o.name);
            }
        }
        // A letter in neither table still yields a non-empty name: "-j" gives "j" and "-7:1" gives
        // "7:1". That is what makes groupFault() refuse such tokens instead of taking them for
        // targets.
        return token.mid(1);
    }
    return QString();
}

// Returns null when nothing matches, which includes the empty name that optionName() gives for a
// token that is no option.
const LineOption *findOption(const QString &name, const LineOption *begin, const LineOption *end)
{
    for (const LineOption *o = begin; o != end; ++o) {
        if (name == QLatin1String(o->name))
            return o;
    }
    return nullptr;
}

const LineOption *lineOption(const QString &name)
{
    return findOption(name, std::begin(lineOptions), std::end(lineOptions));
}

// Splits the arguments (after the program's name) at the second and every
// later --port: the first part, then one part per further line. Values of
// options are skipped, and so is everything after "--".
QList<QStringList> splitAtPorts(const QStringList &arguments)
{
    // Starts with one empty part, so last() is valid from the first token on and the caller can
    // take first() even when there are no arguments.
    QList<QStringList> parts{QStringList()};
    int ports = 0;
    bool skipValue = false;
    bool rest = false;
    for (const QString &token : arguments) {
        // These tokens are copied without being interpreted. In "--config --port" the second word
        // is a file name and starts no line, and after "--" every token stays in the current part.
        if (skipValue || rest) {
            parts.last() << token;
            skipValue = false;
            continue;
        }
        // The "--" itself still passes through the code below and is stored, so the parser of that
        // part sees it too.
        if (token == QLatin1String("--"))
            rest = true;
        bool attached = false;
        const QString name = optionName(token, &attached);
        // The count is raised before the token is stored, so the --port that opens a part is also
        // its first token. "poll -p A 7:1 -p B 7:2" gives "poll -p A 7:1" and "-p B 7:2". The
        // first --port opens nothing: it belongs to the first line even if its configuration names
        // a port already.
        if (name == QLatin1String("port") && ++ports > 1)
            parts.append(QStringList());
        parts.last() << token;
        const LineOption *o = lineOption(name);
        if (!o)
            o = findOption(name, std::begin(targetShapingOptions), std::end(targetShapingOptions));
        // Only a separate value is skipped. After "--baud=9600" or "-b9600" the next token is read
        // as usual.
        skipValue = o && o->value && !attached;
    }
    return parts;
}

// The tokens of the options in targetShapingOptions that the first part gave.
QStringList targetShapingTokens(const QStringList &part)
{
    // The tokens are collected as they were typed, so they can be put in front of a later group
    // unchanged: from "poll -f X --once" come "-f" and "X".
    QStringList tokens;
    for (int i = 0; i < part.size(); ++i) {
        bool attached = false;
        const QString name = optionName(part.at(i), &attached);
        const LineOption *o =
            findOption(name, std::begin(targetShapingOptions), std::end(targetShapingOptions));
        if (!o || name.isEmpty())
            continue;
        tokens << part.at(i);
        // Takes the value along and moves the index past it, so that it is not examined as an
        // option itself. The bound covers an option that is the last token.
        if (o->value && !attached && i + 1 < part.size())
            tokens << part.at(++i);
    }
    return tokens;
}

// A group of a later line may give only its line's options and targets.
QString groupFault(const QStringList &group)
{
    // Returns the message for the first token that does not belong, or an empty string when the
    // group is acceptable. Tokens without an option name pass here, and parseOneLine() judges them
    // as targets.
    bool skipValue = false;
    for (const QString &token : group) {
        if (skipValue) {
            skipValue = false;
            continue;
        }
        bool attached = false;
        const QString name = optionName(token, &attached);
        if (name.isEmpty())
            continue;
        const LineOption *o = lineOption(name);
        if (!o)
            return QStringLiteral("'%1' after the second --port: only the options of a line "
                                  "(--port, --config, --baud, --data-bits, --parity, --stop-bits, "
                                  "--reply-timeout, --custom-baud, --station, --settle-ms, "
                                  "--quiet-chars, --rs485) and targets follow a --port there; "
                                  "give the command and the options of the whole run before it")
                .arg(token);
        skipValue = o->value && !attached;
    }
    return QString();
}

} // namespace

// Returns 0 when the options are ready to use; any other value ends the parsing at once. moreLines
// is appended to and not cleared, so the caller should pass a fresh HostOptions.
int parseHostOptions(const QStringList &arguments, HostOptions *options)
{
    // The program's name is taken off before the split and put back in front of each part, because
    // the Qt parser expects it as the first argument.
    const QList<QStringList> parts = splitAtPorts(arguments.mid(1));
    const QString programName = arguments.value(0, QLatin1String(program));
    // The first part is parsed before the number of lines is looked at, since the checks below
    // need its command and settings. A mistake in it is therefore reported first.
    if (const int parsed = parseOneLine(QStringList{programName} + parts.first(), options))
        return parsed;
    if (parts.size() == 1)
        return 0;
    // The number of parts includes the first line, so the limit is on all lines and not on the
    // additional ones.
    if (parts.size() > maxHostLines)
        return usageError(QStringLiteral("%1 lines: at most %2 --port groups")
                              .arg(parts.size())
                              .arg(maxHostLines));
    const Command command = options->command;
    if (command == Command::Stats || command == Command::Journal)
        return usageError(QStringLiteral("%1 shows one line: give one --port")
                              .arg(command == Command::Stats ? "stats" : "journal"));
    if (command != Command::Poll && options->commandOptions.json)
        return usageError("read and write with several lines print plain lines: leave out --json");
    // A later group holds no command word, but parseOneLine() takes the first positional argument
    // for one, so the word is looked up here to be inserted.
    QString commandName;
    for (const CommandName &c : commandNames) {
        if (c.command == command)
            commandName = QLatin1String(c.name);
    }
    const QStringList shaping = targetShapingTokens(parts.first());
    // Two names of one port (ttyS1 and /dev/ttyS1) are one port.
    QStringList ports{SerialLine::portPath(options->settings.config.line.port)};
    // Part 0 is already in options, so the loop starts with the second line, and i doubles as its
    // lineIndex.
    for (int i = 1; i < parts.size(); ++i) {
        // This has to come before the parse: parseOneLine() would accept --once or --json in a
        // group, and as only settings and targets are taken from the result, the option would be
        // dropped without a word.
        const QString fault = groupFault(parts.at(i));
        if (!fault.isEmpty())
            return usageError(fault);
        // A new object for each group, so no setting of one line carries over into the next.
        HostOptions one;
        // For "poll -f X -p A 7:1 -p B 7:2" the second line is parsed as "tarvik-host poll -f X -p
        // B 7:2". All checks of a single line thus apply to it as well, such as that read and
        // write need a target in every group.
        if (const int parsed =
                parseOneLine(QStringList{programName, commandName} + shaping + parts.at(i), &one))
            return parsed < 0 ? exitUsage : parsed;
        HostLine line;
        line.settings = one.settings;
        // The run's: one library, one trace, one pace.
        line.settings.library = options->settings.library;
        // The group was parsed without the first part's run-wide options, so what it holds for
        // them are defaults, which these assignments replace.
        line.settings.trace = options->settings.trace;
        line.settings.traceFile = options->settings.traceFile;
        line.settings.cyclePeriodMs = options->settings.cyclePeriodMs;
        line.settings.lineIndex = i;
        line.targets = one.commandOptions.targets;
        // Compared only after the parse, because the port may come from the group's own
        // configuration file and not from its --port.
        const QString port = SerialLine::portPath(line.settings.config.line.port);
        if (ports.contains(port))
            return usageError(QStringLiteral("two lines on the port %1: every --port group "
                                             "needs a port of its own")
                                  .arg(port));
        ports << port;
        options->moreLines.append(line);
    }
    return 0;
}

namespace
{

// The order of the steps matters. The configuration is loaded first so that options can override
// it, the merged line settings are checked next, and targets come last because they may name
// configured variables and depend on the stations and the view options.
int parseOneLine(const QStringList &arguments, HostOptions *options)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        "Reference host of the driver: loads the library, runs the exchange loop on a\n"
        "serial line and shows what the screens would see.\n"
        "\n"
        "Commands:\n"
        "  poll [TARGET...]         cyclic polling of the configured variables, or of the\n"
        "                           targets given (AREA:ADDRESS[:COUNT], no --config needed)\n"
        "  read TARGET...           one-shot reads, TARGET = NAME or AREA:ADDRESS[:COUNT]\n"
        "  write TARGET=VALUES...   writes (write mode 2), e.g. speed=1500 or 7:10=1,0x20\n"
        "  stats                    polls, then shows the driver's link statistics per station\n"
        "  journal                  polls and shows the driver's exchange journal\n"
        "\n"
        "Write values: words 0..65535, -32768..-1 (stored as two's complement: -1 is\n"
        "65535) or hex 0x0..0xFFFF; bits 0 or 1. A NAME takes at most its count of\n"
        "values; AREA:ADDRESS=VALUES writes exactly the values given.\n"
        "The exit statuses are listed at the end.");
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addPositionalArgument("command", "poll, read, write, stats or journal");
    parser.addPositionalArgument("targets", "ranges of poll, read and write", "[targets...]");
    // An option with a default, such as "250" for interval or "10" for wait, returns that text
    // from value() even when it was not given. The loops over wholeOptions and secondsOptions rely
    // on this to store the defaults.
    parser.addOptions({
        {{"c", "config"}, "JSON configuration: line, settings record, variables.", "file"},
        {"library",
         QStringLiteral("Driver library to load (default %1).")
             .arg(QLatin1String(TARVIK_DEFAULT_LIBRARY)),
         "path", QLatin1String(TARVIK_DEFAULT_LIBRARY)},
        {{"p", "port"},
         "Serial port (overrides line.port): a path (run/ttyS0 is relative to the working "
         "directory) or a bare name under /dev (ttyUSB0). Each further --port starts another "
         "line, with the options after it (see Several lines below).",
         "path"},
        {{"b", "baud"}, "Baud rate, a standard one (overrides line.baud).", "rate"},
        {"custom-baud", "Accept a baud rate that is not a standard one (line.customBaud)."},
        {"data-bits", "Data bits, 5 to 8.", "bits"},
        {"parity", "Parity: none, even or odd.", "parity"},
        {"stop-bits", "Stop bits, 1 or 2.", "bits"},
        {"reply-timeout", "Reply timeout per frame in ms (overrides line.replyTimeoutMs).", "ms"},
        {"station",
         "Station of poll, read and write targets given as AREA:ADDRESS, or in multi-station "
         "mode a list (1,3,5): each such target at every station, named TARGET@STATION; stats: "
         "show only this station.",
         "n"},
        {{"1", "once"},
         "poll: stop when every cyclic read has had a good reply and every value is the "
         "controller's (none read before a dropped exchange)."},
        {"duration", "poll, stats, journal: stop after this many seconds.", "seconds"},
        {"follow", "journal: print the entries as they come, until interrupted or --duration."},
        {"interval", "poll: refresh of the live view in ms (default 250).", "ms", "250"},
        {"wait",
         "Longest wait of poll --once, read, write, stats and journal, in seconds (default 10).",
         "seconds", "10"},
        {{"j", "json"}, "Print the result as one JSON object (journal --follow: one per entry)."},
        {{"t", "trace"}, "Print every frame and reply in hex with a decoding, on stderr."},
        {"trace-file",
         "Write the trace of --trace to this file, each line with the time (on stderr as well "
         "only with --trace).",
         "file"},
        {"settle-ms",
         "After a reply that was not good, and before the first frame on a port just "
         "opened, wait until the line has been quiet this long before the next frame "
         "(default: the reply timeout).",
         "ms"},
        {"quiet-chars",
         "After a complete reply, wait this many characters of quiet for trailing "
         "bytes (default 1.5; raise it for USB adapters).",
         "chars"},
    });
    // What read and write send besides their own requests, and the pace of
    // the poll.
    parser.addOptions({
        {"poll-config",
         "read, write: also poll the configured variables while the requests run, as a panel "
         "would (without it only the requests given go out)."},
        {{"l", "rate"},
         "poll: start a cycle of the read list every MS ms at most (default: as fast as the line "
         "allows), leaving the rest of the line's time to others.",
         "ms"},
    });
    addViewOptions(&parser);

    // "-7:1" reads as the short options 7, : and 1 (--once): say what it
    // is instead of naming options nobody typed.
    if (!parser.parse(arguments)) {
        const QStringList unknown = parser.unknownOptionNames();
        // True when a digit was among the unknown options. "-7:1" gives the unknown names 7 and :,
        // while its 1 is the known short form of --once; hence also the exception for a plain "-1"
        // below.
        const bool digit = std::any_of(unknown.begin(), unknown.end(), [](const QString &name) {
            return name.size() == 1 && name.at(0).isDigit();
        });
        for (const QString &argument : arguments.mid(1)) {
            if (argument == QLatin1String("--"))
                break;
            if (digit && argument.size() > 1 && argument.at(0) == QLatin1Char('-') &&
                argument.at(1).isDigit() && argument != QLatin1String("-1"))
                return usageError(
                    QStringLiteral("'%1' is not an option, and no target is negative: a target is "
                                   "AREA:ADDRESS[:COUNT] (7:1) or a configured NAME")
                        .arg(argument));
        }
    }
    // The parse above only served to give a better message for negative-looking targets. This call
    // gets the arguments again, along with the text that ends --help.
    if (const int parsed =
            tool_options::parseCommandLine(parser, arguments, "tarvik-host", hostHelpTail()))
        return parsed;

    QStringList positional = parser.positionalArguments();
    if (positional.isEmpty())
        return usageError("no command given: poll, read, write, stats or journal");
    // Takes the command off the list, so that from here on positional holds nothing but targets.
    const QString command = positional.takeFirst();
    const Command *known = commandNamed(command);
    if (!known)
        return usageError(
            QStringLiteral("unknown command '%1' (poll, read, write, stats or journal)")
                .arg(command));
    options->command = *known;
    // Tells which commands may have targets. Poll is among them but can do without, so it is
    // exempted from the check for at least one.
    const bool targets = options->command == Command::Read || options->command == Command::Write ||
                         options->command == Command::Poll;
    if (!targets && !positional.isEmpty())
        return usageError(
            QStringLiteral("%1 takes no targets ('%2')").arg(command, positional.first()));
    if (targets && positional.isEmpty() && options->command != Command::Poll)
        return usageError(QStringLiteral("%1 needs at least one target").arg(command));
    // Asks isSet() and not whether there is a value: interval has a default, so every command
    // other than poll would otherwise be refused.
    for (const CommandOption &o : commandOptions) {
        if (parser.isSet(o.option) && !o.commands.contains(options->command))
            return usageError(
                QStringLiteral("--%1 applies to %2 only").arg(o.option, o.commandsText));
    }
    const bool poll = options->command == Command::Poll;

    HostSettings &s = options->settings;
    QString error;
    // Without --config the loader is not called and s.config keeps its initial values, which the
    // options below then modify.
    if (parser.isSet("config") && !loadHostConfig(parser.value("config"), &s.config, &error))
        return configError(error);
    if (poll && !parser.isSet("config") && positional.isEmpty())
        return usageError("poll needs --config with the variables to poll, or targets such as "
                          "7:10:4 on the command line");
    // A configuration that polls nothing is a mistake, not a quiet run.
    const bool polls = !targets || (poll && positional.isEmpty());
    // Here polls means that the configured variables are what gets polled: for stats and journal
    // in any case, for poll only without targets. A read or write may use a configuration without
    // variables, since its targets can be AREA:ADDRESS.
    if (polls && parser.isSet("config") && s.config.variables.isEmpty())
        return configError(QStringLiteral("%1: no variables: %2 has nothing to poll (add "
                                          "\"variables\" to the configuration)")
                               .arg(parser.value("config"), command));
    s.pollVariables = !targets || poll || parser.isSet("poll-config");
    s.library = parser.value("library");
    s.trace = parser.isSet("trace");
    s.traceFile = parser.value("trace-file");
    // "--trace-file=" counts as set but has no name. setUpTrace() takes an empty path to mean no
    // file, so the option would have no effect if it went through.
    if (parser.isSet("trace-file") && s.traceFile.isEmpty())
        return usageError("--trace-file needs a file name");
    // Assigned whether or not the option was given, so the command line alone decides it. The
    // settings below differ: they change only when their option is present.
    s.config.line.rs485 = parser.isSet("rs485");

    LineConfig &line = s.config.line;
    if (parser.isSet("port"))
        line.port = parser.value("port");
    if (line.port.isEmpty())
        return usageError("no serial port: give --port or line.port in the configuration");
    if (parser.isSet("parity"))
        line.parity = parser.value("parity").toLower();
    // The option can only switch this on; without it, the value from the configuration stays.
    if (parser.isSet("custom-baud"))
        line.customBaud = true;

    // Read after the configuration is loaded, so a run without --station uses the station of the
    // settings record.
    int station = s.config.comInfo.station;
    CommandOptions &c = options->commandOptions;
    // Whole-number options: one line each. A value outside its range, with
    // a fraction or with trailing text is refused.
    struct WholeOption {
        // Each row points at the int to fill, inside the caller's options. A new option needs a
        // row here as well as its declaration in the parser above.
        const char *name;
        int low;
        int high;
        int *value;
        const char *expected; // null: "a whole number from low to high"
    };
    const WholeOption wholeOptions[] = {
        {"baud", 1, tool_options::kHighestCustomBaud, &line.baud, "a baud rate"},
        {"data-bits", 5, 8, &line.dataBits, "5 to 8"},
        {"stop-bits", 1, 2, &line.stopBits, "1 or 2"},
        {"reply-timeout", 1, 600000, &line.replyTimeoutMs, "a number of ms from 1 to 600000"},
        {"settle-ms", 0, 600000, &s.timing.settleMs, "0 to 600000 ms"},
        {"interval", 10, 60000, &c.intervalMs, "10 to 60000 ms"},
    };
    for (const WholeOption &o : wholeOptions) {
        const QString name = QLatin1String(o.name);
        // Three cases meet here. An option that was given is parsed, even if its value is empty;
        // one with a default, such as interval, is stored from that default; and one that is
        // neither, such as baud, is skipped, so the configured value survives.
        if (parser.isSet(name) || !parser.value(name).isEmpty()) {
            if (!tool_options::parseWhole(parser.value(name), o.low, o.high, o.value))
                return usageError(
                    tool_options::badValue(name,
                                           o.expected ? QLatin1String(o.expected)
                                                      : tool_options::wholeRangeText(o.low, o.high),
                                           parser.value(name)));
        }
    }
    // --station N, or in multi-station mode a list N,M,...: every target
    // given as AREA:ADDRESS is then polled, read or written at each.
    QList<int> stations;
    if (parser.isSet("station")) {
        // Each part must be a number of its own: "1,3,5" gives three stations, while "1,3,1" is
        // refused, because the same target would otherwise be made twice with one name.
        for (const QString &part : parser.value("station").split(',')) {
            int n = 0;
            if (!tool_options::parseWhole(part, 0, 255, &n) || stations.contains(n))
                return usageError(tool_options::badValue(
                    "station",
                    parser.value("station").contains(',')
                        ? QStringLiteral("a list of different stations 0 to 255, e.g. 1,3,5")
                        : QStringLiteral("0 to 255"),
                    parser.value("station")));
            stations.append(n);
        }
        station = stations.first();
    }
    if (stations.size() > 1 && options->command == Command::Stats)
        return usageError("stats --station takes one station");
    if (stations.size() > 1 && s.config.comInfo.multiStation == 0)
        return usageError(QStringLiteral("--station %1: several stations need multi-station mode "
                                         "(comInfo.multiStation 1); in single-station mode every "
                                         "frame goes to station %2")
                              .arg(parser.value("station"))
                              .arg(s.config.comInfo.station));
    // Guarantees at least one entry, so the loop that places targets at stations runs once even
    // without --station.
    if (stations.isEmpty())
        stations.append(station);
    // The poll's pace.
    if (parser.isSet("rate") &&
        !tool_options::parseWhole(parser.value("rate"), 1, 3600000, &c.rateMs))
        return usageError(tool_options::badValue("rate", QStringLiteral("1 to 3600000 ms"),
                                                 parser.value("rate")));
    // Later lines do not use their own value here: parseHostOptions() overwrites it with that of
    // the first line.
    s.cyclePeriodMs = c.rateMs;
    // Times in seconds: finite, positive, at least a millisecond.
    struct SecondsOption {
        const char *name;
        int *ms;
    };
    const SecondsOption secondsOptions[] = {
        {"duration", &c.durationMs},
        {"wait", &c.waitMs},
    };
    for (const SecondsOption &o : secondsOptions) {
        const QString name = QLatin1String(o.name);
        // Wait has a default and is converted even when it was not given. Duration has none, so
        // durationMs then keeps its initial value.
        if (!parser.isSet(name) && parser.value(name).isEmpty())
            continue;
        // The upper bound keeps the conversion below within an int: 2000000 s is 2000000000 ms,
        // under the limit of 2147483647. Adding 0.5 before the cast rounds to the nearest
        // millisecond, so 2.5 s gives 2500.5 and is stored as 2500.
        double seconds = 0.0;
        if (!tool_options::parseReal(parser.value(name), 0.001, longestSeconds, &seconds))
            return usageError(
                tool_options::badValue(name,
                                       QStringLiteral("a number of seconds from 0.001 to %1")
                                           .arg(longestSeconds, 0, 'f', 0),
                                       parser.value(name)));
        *o.ms = qMax(1, static_cast<int>(seconds * 1000.0 + 0.5));
    }
    // A rate from the file that --baud did not replace is the file's fault.
    if (parser.isSet("config") && !parser.isSet("baud") &&
        !checkConfiguredBaud(parser.value("config"), line, &error))
        return configError(error);
    // Placed after all overrides, so it checks the combination that will be used and not the file
    // or the options on their own.
    if (!checkLineConfig(line, &error))
        return usageError(error);

    // Has to precede the targets, because write values are parsed with the format that is stored
    // here.
    if (!takeViewOptions(parser, &c.view, &error))
        return usageError(error);
    if (parser.isSet("quiet-chars") &&
        !tool_options::parseReal(parser.value("quiet-chars"), 0.5, 10000.0, &s.timing.quietChars))
        return usageError(tool_options::badValue(
            "quiet-chars", QStringLiteral("0.5 to 10000 characters"), parser.value("quiet-chars")));
    c.json = parser.isSet("json");
    c.once = parser.isSet("once");
    c.follow = parser.isSet("follow");
    // c.station is set for stats only, where it selects what is shown. The other commands carry
    // the station in their targets.
    if (options->command == Command::Stats && parser.isSet("station"))
        c.station = station;
    // The driver sends every frame to the settings record's station unless
    // it works in multi-station mode: another station would be ignored.
    if (options->command != Command::Stats && parser.isSet("station") &&
        s.config.comInfo.multiStation == 0 && station != s.config.comInfo.station)
        return usageError(QStringLiteral("--station %1 differs from the station of the settings "
                                         "record (comInfo.station %2): in single-station mode "
                                         "every frame goes to station %2; other stations need "
                                         "multi-station mode (comInfo.multiStation 1)")
                              .arg(station)
                              .arg(s.config.comInfo.station));

    for (const QString &text : positional) {
        Target target;
        // A write passes the format only if it was given explicitly; otherwise the null pointer
        // tells parseWriteTarget() that there was none.
        const bool ok = options->command == Command::Write
                            ? parseWriteTarget(text, s.config, &target, &error,
                                               c.view.formatGiven ? &c.view.format : nullptr)
                        : options->command == Command::Read
                            ? parseReadTarget(text, s.config, &target, &error)
                            : parsePollTarget(text, s.config, &target, &error);
        if (!ok)
            return usageError(error);
        // A target that stands for a configured variable is added as it is: --station does not
        // move it and a list does not multiply it.
        if (target.variable) {
            c.targets.append(target);
            continue;
        }
        // One target per station, named TARGET@STATION when there are several.
        for (const int n : stations) {
            // Works on a copy so that each round starts from the plain text. "7:1" with stations 1
            // and 3 becomes "7:1@1" and "7:1@3", which keeps the names distinct; with a single
            // station the text stays "7:1".
            Target at = target;
            at.station = n;
            if (stations.size() > 1) {
                at.text = QStringLiteral("%1@%2").arg(target.text).arg(n);
                at.name = at.text;
            }
            c.targets.append(at);
        }
    }
    // An ad-hoc poll reads exactly the targets given.
    if (poll && !c.targets.isEmpty() && !variablesOf(c.targets, &s.config.variables, &error))
        return usageError(error);
    // Writes go to the controller only in write mode 2.
    if (options->command == Command::Write)
        s.config.comInfo.writeMode = 2;
    // Only here are the options complete. An earlier return can leave them partly filled, so the
    // result must be tested before they are used, as parseHostOptions() does.
    return 0;
}

} // namespace
