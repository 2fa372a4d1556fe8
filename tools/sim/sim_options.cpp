#include "sim_options.h"

#include <QtCore/QCommandLineParser>

#include <cstdio>

namespace
{

struct FaultOption {
    FaultInjector::Fault fault;
    const char *option;
    const char *what;
};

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
    std::fprintf(stderr, "tarvik-sim: %s\n", message.toLocal8Bit().constData());
    std::fprintf(stderr, "Try 'tarvik-sim --help'.\n");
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

// RATE[:SEED], RATE from 0 to 1.
bool parseFault(const QString &text, double *rate, quint32 *seed)
{
    const QStringList parts = text.split(':');
    if (parts.size() > 2)
        return false;
    bool ok = false;
    *rate = parts.at(0).toDouble(&ok);
    if (!ok || *rate < 0.0 || *rate > 1.0)
        return false;
    if (parts.size() == 2) {
        *seed = parts.at(1).toUInt(&ok, 0);
        return ok;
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
        "Fault options take RATE[:SEED], RATE from 0 to 1.");
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addOptions({
        {"device", "Serve this existing serial device instead of a new pseudo-terminal.", "path"},
        {"baud", "Baud rate (default 9600).", "rate", "9600"},
        {"data-bits", "Data bits, 5 to 8 (default 8).", "bits", "8"},
        {"parity", "Parity: none, even or odd (default none).", "parity", "none"},
        {"stop-bits", "Stop bits, 1 or 2 (default 1).", "bits", "1"},
        {"set", "Start value: bytes at a byte address, ADDR=HEXBYTES (e.g. 0x80=3412). Repeatable.",
         "ADDR=HEX"},
        {"values", "Start values, counters and toggles from a JSON file.", "file"},
        {"counter", "A word that counts up every tick, AREA:WORD (e.g. 7:5). Repeatable.",
         "AREA:WORD"},
        {"toggle", "A bit that flips every tick, AREA:BIT (e.g. 0:3). Repeatable.", "AREA:BIT"},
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
    for (const FaultOption &f : faultOptions)
        parser.addOption({QString::fromLatin1(f.option),
                          QStringLiteral("Rate at which to %1.").arg(QLatin1String(f.what)),
                          "rate[:seed]"});

    if (!parser.parse(arguments))
        return usageError(parser.errorText());
    if (parser.isSet("help")) {
        std::fputs(qPrintable(parser.helpText()), stdout);
        return -1;
    }
    if (parser.isSet("version")) {
        std::printf("tarvik-sim 1.0.0\n");
        return -1;
    }
    if (!parser.positionalArguments().isEmpty())
        return usageError(
            QStringLiteral("unexpected argument '%1'").arg(parser.positionalArguments().first()));

    options->device = parser.value("device");
    LineSettings &line = options->line;
    if (!parseInt(parser.value("baud"), 1, 4000000, &line.baud))
        return usageError("--baud: expected a positive number");
    if (!parseInt(parser.value("data-bits"), 5, 8, &line.dataBits))
        return usageError("--data-bits: expected 5, 6, 7 or 8");
    if (!parseInt(parser.value("stop-bits"), 1, 2, &line.stopBits))
        return usageError("--stop-bits: expected 1 or 2");
    const QString parity = parser.value("parity").toLower();
    if (parity == "none")
        line.parity = 'N';
    else if (parity == "even")
        line.parity = 'E';
    else if (parity == "odd")
        line.parity = 'O';
    else
        return usageError("--parity: expected none, even or odd");

    SimBehaviour &b = options->behaviour;
    if (!parseInt(parser.value("tick"), 1, 3600000, &b.tickMs))
        return usageError("--tick: expected a positive number of ms");
    if (!parseInt(parser.value("gap"), 1, 60000, &b.gapMs))
        return usageError("--gap: expected a positive number of ms");
    b.trace = parser.isSet("trace");
    b.pace = parser.isSet("pace");
    model.setRelayEnabled(parser.isSet("relay"));

    QString error;
    if (parser.isSet("values") && !loadValueFile(parser.value("values"), model, b.live, &error))
        return usageError(error);
    for (const QString &set : parser.values("set")) {
        if (!applySet(set, model, &error))
            return usageError(error);
    }
    for (const bool word : {true, false}) {
        for (const QString &text : parser.values(word ? "counter" : "toggle")) {
            LiveValue value;
            if (!parseLiveValue(text, word, &value, &error))
                return usageError(error);
            (word ? b.live.counters : b.live.toggles).append(value);
        }
    }

    int delayMs = 500;
    if (!parseInt(parser.value("delay-ms"), 0, 600000, &delayMs))
        return usageError("--delay-ms: expected a number of ms");
    model.faults().setDelayMs(delayMs);
    bool seedOk = false;
    const quint32 seed = parser.value("seed").toUInt(&seedOk, 0);
    if (!seedOk)
        return usageError("--seed: expected a number");
    quint32 next = seed;
    for (const FaultOption &f : faultOptions) {
        const QString name = QString::fromLatin1(f.option);
        ++next; // every kind its own stream, even with one --seed
        if (!parser.isSet(name))
            continue;
        double rate = 0.0;
        quint32 faultSeed = next;
        if (!parseFault(parser.value(name), &rate, &faultSeed))
            return usageError(
                QStringLiteral("--%1: expected RATE[:SEED] with RATE from 0 to 1").arg(name));
        model.faults().set(f.fault, rate, faultSeed);
    }
    return 0;
}
