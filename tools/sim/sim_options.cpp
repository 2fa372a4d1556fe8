/*
 * Turns the command line of tarvik-sim into line settings, timing behaviour and a prepared
 * controller model. The options are declared first and then checked one after another, and the
 * first bad one ends the run of checks with a non-zero return. Values go straight into the options
 * and the model as they are read, so after such a return both may be partly filled in. The values
 * file is loaded before --set, --counter and --toggle, and the fault options come last because
 * their default seeds depend on --seed.
 */
#include "sim_options.h"

#include "command_line.h"
#include "line_settings.h"
#include "manual_text.h"
#include "option_numbers.h"
#include "usage_error.h"

#include <QtCore/QCommandLineParser>

#include <cstdio>

namespace
{

struct FaultOption {
    FaultInjector::Fault fault;
    const char *option;
    const char *what;
};

// This table drives both the declaration of the fault options and their evaluation. A row's
// position decides the seed its fault gets by default, so inserting or moving a row changes the
// random streams of the rows behind it.
const FaultOption faultOptions[] = {
    {FaultInjector::Fault::NoReply, "no-reply", "send no reply"},
    {FaultInjector::Fault::Corrupt, "corrupt", "change one checked byte of the reply"},
    {FaultInjector::Fault::Short, "short", "cut the reply short"},
    {FaultInjector::Fault::Long, "long", "add one to three bytes to the reply"},
    {FaultInjector::Fault::BadChecksum, "bad-checksum", "send a wrong check sum"},
    {FaultInjector::Fault::Delay, "delay", "hold the reply back by --delay-ms"},
};

int usageError(const QString &message)
{
    return tool_options::usageError("tarvik-sim", message);
}

// RATE[:SEED], RATE from 0 to 1.
bool parseFault(const QString &text, double *rate, quint32 *seed)
{
    const QStringList parts = text.split(':');
    if (parts.size() > 2)
        return false;
    if (!tool_options::parseReal(parts.at(0), 0.0, 1.0, rate))
        return false;
    qint64 parsed = 0;
    // Without a colon *seed is left alone and the caller's default stands: "0.1" sets only the
    // rate, "0.1:42" sets both. *rate is already written when a bad seed is refused.
    if (parts.size() == 2) {
        if (!tool_options::parseWhole(parts.at(1), 0, 0xFFFFFFFFLL, &parsed))
            return false;
        *seed = quint32(parsed);
    }
    return true;
}

} // namespace

int parseSimOptions(const QStringList &arguments, ControllerModel &model, SimOptions *options)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        "Simulates the controller on a serial line. Without --device it creates a\n"
        "pseudo-terminal and prints \"tarvik-sim: serving on PATH\". On exit (SIGINT,\n"
        "SIGTERM) it prints one JSON line: injected faults, frames by kind, memory.\n"
        "Fault options take RATE[:SEED], RATE from 0 to 1. Addresses (--counter,\n"
        "--toggle, the values file) are written as tarvik-host writes them: see\n"
        "\"Addresses\" below.");
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addOptions({
        {"device", "Serve this existing serial device instead of a new pseudo-terminal.", "path"},
        {"baud", "Baud rate, a standard one (default 9600).", "rate", "9600"},
        {"custom-baud", "Accept a baud rate that is not a standard one."},
        {"data-bits", "Data bits, 5 to 8 (default 8).", "bits", "8"},
        {"parity", "Parity: none, even or odd (default none).", "parity", "none"},
        {"stop-bits", "Stop bits, 1 or 2 (default 1).", "bits", "1"},
        {"set", "Start value: bytes at a byte address, ADDR=HEXBYTES (e.g. 0x80=3412). Repeatable.",
         "ADDR=HEX"},
        {"values",
         "Start values, counters and toggles from a JSON file: {\"words\": [{\"area\": 7, "
         "\"address\": \"10\", \"values\": [1500, 20]}], \"bits\": [...], \"counters\": "
         "[{\"area\": 7, \"address\": \"5\"}], \"toggles\": [...], \"bytes\": {\"0x80\": "
         "\"3412\"}}. An \"address\" string is the address text (\"20\" in area 0 is bit 32); "
         "a number is the plain bit or word number, as older files say (20 in area 0 is bit 20, "
         "\"14\").",
         "file"},
        {"counter", "A word that counts up every tick, AREA:ADDRESS (e.g. 7:5). Repeatable.",
         "AREA:ADDRESS"},
        {"toggle",
         "A bit that flips every tick, AREA:ADDRESS (e.g. 0:20, bit 32 of area 0). Repeatable.",
         "AREA:ADDRESS"},
        {"tick", "Tick of counters and toggles in ms (default 250).", "ms", "250"},
        {"relay", "Also answer relay frames."},
        {"gap", "Inter-byte timeout in ms that drops an unfinished frame (default 20).", "ms",
         "20"},
        {"seed", "Seed of every fault option given without one (default 1).", "n", "1"},
        {"delay-ms", "How long a delayed reply is held back (default 500).", "ms", "500"},
        {"trace", "Print every frame and reply on stderr."},
        {"pace", "Hold each reply until request and reply would have crossed a wire at the "
                 "configured baud and framing."},
    });
    // The text in "what" completes a sentence, so it must start with a verb: "Rate at which to
    // send no reply."
    for (const FaultOption &f : faultOptions)
        parser.addOption({QString::fromLatin1(f.option),
                          QStringLiteral("Rate at which to %1.").arg(QLatin1String(f.what)),
                          "rate[:seed]"});

    static const QByteArray helpTail = tool_options::addressHelp().toUtf8();
    // Any non-zero result is handed on as it is, before options or model have been touched.
    if (const int parsed =
            tool_options::parseCommandLine(parser, arguments, "tarvik-sim", helpTail.constData()))
        return parsed;
    if (!parser.positionalArguments().isEmpty())
        return usageError(
            QStringLiteral("unexpected argument '%1'").arg(parser.positionalArguments().first()));

    options->device = parser.value("device");
    LineSettings &line = options->line;
    QString lineError;
    if (!tool_options::parseWhole(parser.value("baud"), 1, tool_options::kHighestCustomBaud,
                                  &line.baud))
        return usageError(tool_options::badValue("baud", "a baud rate", parser.value("baud")));
    // The range was checked above, so --custom-baud bears only on this second check and cannot
    // lift the upper limit.
    if (!tool_options::checkBaud(line.baud, parser.isSet("custom-baud"), &lineError))
        return usageError(lineError);
    if (!tool_options::parseWhole(parser.value("data-bits"), 5, 8, &line.dataBits))
        return usageError("--data-bits: expected 5, 6, 7 or 8");
    if (!tool_options::parseWhole(parser.value("stop-bits"), 1, 2, &line.stopBits))
        return usageError("--stop-bits: expected 1 or 2");
    line.parity = tool_options::parityLetter(parser.value("parity"));
    // parityLetter signals text it does not know with a zero character, which has replaced the
    // default 'N' by the time this returns.
    if (!line.parity)
        return usageError("--parity: expected none, even or odd");

    SimBehaviour &b = options->behaviour;
    if (!tool_options::parseWhole(parser.value("tick"), 1, 3600000, &b.tickMs))
        return usageError("--tick: expected a positive number of ms");
    if (!tool_options::parseWhole(parser.value("gap"), 1, 60000, &b.gapMs))
        return usageError("--gap: expected a positive number of ms");
    b.trace = parser.isSet("trace");
    b.pace = parser.isSet("pace");
    // The model answers relay frames by default, so this call is also needed when --relay is
    // absent: it then switches them off.
    model.setRelayEnabled(parser.isSet("relay"));

    QString error;
    // The file comes first so that single options can refine it: --set overwrites bytes the file
    // stored, while --counter and --toggle add to the file's lists. A bad file is reported through
    // inputError, not as a usage error.
    if (parser.isSet("values") && !loadValueFile(parser.value("values"), model, b.live, &error))
        return tool_options::inputError("tarvik-sim", error);
    // Settings apply in the order given, so the later of two that overlap wins. Those before a bad
    // one stay in the model.
    for (const QString &set : parser.values("set")) {
        if (!applySet(set, model, &error))
            return usageError(error);
    }
    // The flag picks the option name, the kind of area that is accepted and the list that grows.
    // The lists are not searched for duplicates, so an address given twice is stepped twice per
    // tick.
    for (const bool word : {true, false}) {
        for (const QString &text : parser.values(word ? "counter" : "toggle")) {
            LiveValue value;
            if (!parseLiveValue(text, word, &value, &error))
                return usageError(error);
            (word ? b.live.counters : b.live.toggles).append(value);
        }
    }

    // What changes by itself, in the host's notation, so a trace can be read
    // against the host's targets.
    if (b.trace) {
        // This has to follow both the values file and the options, since each of them adds to
        // these lists.
        for (const bool word : {true, false}) {
            for (const LiveValue &value : word ? b.live.counters : b.live.toggles)
                std::fprintf(stderr, "tarvik-sim: %s %s\n", word ? "counter" : "toggle",
                             qPrintable(liveValueText(value)));
        }
    }

    int delayMs = 500;
    if (!tool_options::parseWhole(parser.value("delay-ms"), 0, 600000, &delayMs))
        return usageError("--delay-ms: expected a number of ms");
    model.faults().setDelayMs(delayMs);
    qint64 parsedSeed = 0;
    if (!tool_options::parseWhole(parser.value("seed"), 0, 0xFFFFFFFFLL, &parsedSeed))
        return usageError("--seed: expected a whole number from 0 to 4294967295");
    const quint32 seed = quint32(parsedSeed);
    // The default seeds count up from --seed in table order. With --seed 1, no-reply gets 2,
    // corrupt 3 and delay, the sixth row, 7. The arithmetic is unsigned, so 4294967295 wraps to 0
    // for the first row.
    quint32 next = seed;
    for (const FaultOption &f : faultOptions) {
        const QString name = QString::fromLatin1(f.option);
        ++next; // every kind its own stream, even with one --seed
        // The step comes before this test so that leaving one fault out does not shift the seeds
        // of the others, and a run stays comparable when a fault is added.
        if (!parser.isSet(name))
            continue;
        double rate = 0.0;
        quint32 faultSeed = next;
        // faultSeed goes in holding the default and is replaced only when the text has a seed
        // part. When an option is repeated, value() gives the last one.
        if (!parseFault(parser.value(name), &rate, &faultSeed))
            return usageError(
                QStringLiteral("--%1: expected RATE[:SEED] with RATE from 0 to 1").arg(name));
        model.faults().set(f.fault, rate, faultSeed);
    }
    return 0;
}
