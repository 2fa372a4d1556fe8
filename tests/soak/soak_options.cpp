/*
 * Turns the command line into a SoakOptions for one of two commands, run or verify. One parser
 * declares the options of both, so help shows them together, and the command word then selects the
 * branch that copies values into its own half of the structure. Each branch checks what it needs,
 * converts numbers within limits, and finally refuses options that belong to the other command.
 * Options left out keep the defaults set in the structures.
 */
#include "soak_options.h"

#include "command_line.h"
#include "option_numbers.h"
#include "usage_error.h"

#include <QtCore/QCommandLineParser>

#include <cstdio>

namespace
{

// Gives the messages the program's name and hands back the exit value, so a failed check can
// report and leave in a single return statement.
int usageError(const QString &message)
{
    return tool_options::usageError("tarvik-soak", message);
}

// One whole-number option of run: its limits and the field it fills. The value is narrowed to int
// when stored, so high must stay within int.
struct IntOption {
    const char *name;
    qint64 low;
    qint64 high;
    int *target;
};

} // namespace

// Fields are filled as the checks go along, so after a nonzero result options may be half set; use
// it only after 0.
int parseSoakOptions(const QStringList &arguments, SoakOptions *options)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        "Fault soak of the driver over a serial line served by tarvik-sim.\n"
        "  run     drives the driver: exchanges, screen writes and reads, one-shot reads;\n"
        "          then waits until every write is settled and one clean read cycle ran,\n"
        "          and prints one JSON object\n"
        "  verify  checks a run's JSON against the simulator's exit JSON");
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addPositionalArgument("command", "run or verify");
    // Entries with a value name take a value, the others are plain flags. No defaults are given to
    // the parser, so an absent option reads as an empty string. The defaults quoted in the texts
    // are copies of those in soak_options.h and must be changed with them.
    parser.addOptions({
        {"port", "run: the serial port (the simulator's pseudo-terminal).", "path"},
        {"output", "run: write the JSON here instead of stdout.", "file"},
        {"second-port",
         "run: a second line at the same time (another simulator's pseudo-terminal), on a "
         "driver instance of its own with the same settings and screens of its own.",
         "path"},
        {"second-output", "run: the second line's JSON (needed with --second-port).", "file"},
        {"exchanges", "run: exchanges before the writes stop (default 3000).", "n"},
        {"baud", "run: baud rate (default 115200).", "rate"},
        {"reply-timeout", "run: reply timeout per frame in ms (default 40).", "ms"},
        {"settle-ms",
         "run: quiet time the line waits for after a reply that was not good, in ms "
         "(default: the reply timeout; 0 turns settling off).",
         "ms"},
        {"write-interval", "run: pause between writes of each writer in ms (default 4).", "ms"},
        {"once-interval", "run: pause between one-shot reads in ms (default 25).", "ms"},
        {"settle", "run: longest wait for settling and the clean cycle, s (default 120).", "s"},
        {"multi-station", "run: multi-station operation (stations 1 and 2)."},
        {"relay", "run: relay frames (the simulator needs --relay)."},
        {"seed", "run: seed of the screens' choices (default 1).", "n"},
        {"soak", "verify: the JSON of a run.", "file"},
        {"sim", "verify: the simulator's exit JSON.", "file"},
        {"faults", "verify: fault kinds that must have been injected, comma-separated.", "list"},
        {"min-exchanges", "verify: fewest exchanges the run must have made.", "n"},
        {"max-rss-growth-kb",
         "verify: largest growth of the resident size after warm-up (default 8192).", "kb"},
    });
    // A nonzero result ends parsing here and is passed on unchanged, negative ones included.
    if (const int parsed = tool_options::parseCommandLine(parser, arguments, "tarvik-soak"))
        return parsed;
    const QStringList positional = parser.positionalArguments();
    if (positional.size() != 1)
        return usageError("give one command: run or verify");

    if (positional.first() == "run") {
        options->command = SoakOptions::Command::Run;
        RunOptions &r = options->run;
        r.port = parser.value("port");
        if (r.port.isEmpty())
            return usageError("run needs --port");
        r.output = parser.value("output");
        r.secondPort = parser.value("second-port");
        r.secondOutput = parser.value("second-output");
        // An empty output means stdout, which only a single report can use, so two lines need two
        // named files.
        if (!r.secondPort.isEmpty() && (r.secondOutput.isEmpty() || r.output.isEmpty()))
            return usageError(
                "--second-port needs --output and --second-output: a report per line");
        if (r.secondPort.isEmpty() && parser.isSet("second-output"))
            return usageError("--second-output belongs to --second-port");
        if (!r.secondPort.isEmpty() && r.secondPort == r.port)
            return usageError("--second-port must differ from --port");
        r.multiStation = parser.isSet("multi-station");
        r.relay = parser.isSet("relay");
        // Zero is let through where it has a meaning: no settling, or no pause between writes. The
        // -1 of settleMs cannot be typed and so marks the option as left out: with --reply-timeout
        // 100 alone, the line settles for 100 ms.
        const IntOption ints[] = {
            {"exchanges", 1, 100000000, &r.exchanges},
            {"baud", 1, 4000000, &r.baud},
            {"reply-timeout", 1, 60000, &r.replyTimeoutMs},
            {"settle-ms", 0, 60000, &r.settleMs},
            {"write-interval", 0, 60000, &r.writeIntervalMs},
            {"once-interval", 1, 60000, &r.onceIntervalMs},
            {"settle", 1, 86400, &r.settleSeconds},
        };
        for (const IntOption &o : ints) {
            if (!parser.isSet(o.name))
                continue;
            qint64 v = 0;
            if (!tool_options::parseWhole(parser.value(o.name), o.low, o.high, &v))
                return usageError(tool_options::badValue(
                    QLatin1String(o.name), tool_options::wholeRangeText(o.low, o.high),
                    parser.value(o.name)));
            *o.target = int(v);
        }
        // Kept out of the table because seeds go up to 4294967295, beyond int. The starting 1 is
        // stored when the option is absent, so it must match the default of RunOptions.
        qint64 seed = 1;
        if (parser.isSet("seed") &&
            !tool_options::parseWhole(parser.value("seed"), 0, 0xFFFFFFFFL, &seed))
            return usageError("--seed: expected a number");
        r.seed = unsigned(seed);
        // A misplaced option is an error instead of being silently ignored. New verify options
        // belong in this list too.
        for (const char *verifyOnly :
             {"soak", "sim", "faults", "min-exchanges", "max-rss-growth-kb"})
            if (parser.isSet(verifyOnly))
                return usageError(QStringLiteral("--%1 belongs to verify").arg(verifyOnly));
        return 0;
    }
    if (positional.first() == "verify") {
        options->command = SoakOptions::Command::Verify;
        VerifyOptions &v = options->verify;
        v.soak = parser.value("soak");
        v.sim = parser.value("sim");
        if (v.soak.isEmpty() || v.sim.isEmpty())
            return usageError("verify needs --soak and --sim");
        // Empty parts are dropped, so "a,,b" gives a and b. Without the option the list stays
        // empty and no fault kind is demanded.
        if (parser.isSet("faults"))
            v.faults = parser.value("faults").split(',', Qt::SkipEmptyParts);
        qint64 n = 0;
        if (parser.isSet("min-exchanges")) {
            if (!tool_options::parseWhole(parser.value("min-exchanges"), 0, 100000000, &n))
                return usageError("--min-exchanges: expected a number");
            v.minExchanges = int(n);
        }
        if (parser.isSet("max-rss-growth-kb")) {
            if (!tool_options::parseWhole(parser.value("max-rss-growth-kb"), 0, 100000000, &n))
                return usageError("--max-rss-growth-kb: expected a number");
            v.maxRssGrowthKb = n;
        }
        // Presence alone counts, so --baud 115200 is refused here although it equals the default.
        // A new run option must be added to this list, or verify would accept it without effect.
        for (const char *runOnly : {"port", "output", "second-port", "second-output", "exchanges",
                                    "baud", "reply-timeout", "write-interval", "once-interval",
                                    "settle", "settle-ms", "multi-station", "relay", "seed"})
            if (parser.isSet(runOnly))
                return usageError(QStringLiteral("--%1 belongs to run").arg(runOnly));
        return 0;
    }
    // The command word is compared exactly, so "Run" ends here as well.
    return usageError(
        QStringLiteral("unknown command '%1' (run or verify)").arg(positional.first()));
}
