// A fixed number of whole exchanges of one kind, for instruction counting:
// run it under callgrind with two counts and divide the difference of the
// totals by the difference of the counts, so start-up and set-up cancel out.
// Under callgrind with --collect-atstart=no only the exchanges are counted:
// queueing the writes of each batch is left out. The ARM build marks the
// same windows for the counting plugin of qemu-arm (qemu/insn_count.c).
//
//   exchange_count --kind link-read|screen-read|bit-write|relay-read --exchanges N [--context]
//
// --context runs them through the context entry points (tarvik_context.h) on
// an instance of its own instead of those of tarvik.h on PLC_driver.
#include "support/exchange_rig.h"

#include <QtCore/QCommandLineParser>
#include <QtCore/QFile>
#include <QtCore/QStringList>

#include <cstdio>

#if defined(__arm__)
#include "count_marker.h"

#include <sys/syscall.h>
#include <unistd.h>
#define COUNT_START() syscall(TARVIK_COUNT_MARKER_SYSCALL, 1)
#define COUNT_STOP() syscall(TARVIK_COUNT_MARKER_SYSCALL, 0)
#elif __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#define COUNT_START() CALLGRIND_TOGGLE_COLLECT
#define COUNT_STOP() CALLGRIND_TOGGLE_COLLECT
#else
#define COUNT_START()
#define COUNT_STOP()
#endif

int main(int argc, char *argv[])
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);

    QCommandLineParser parser;
    parser.setApplicationDescription("Runs N whole exchanges of one kind through the driver.");
    parser.addHelpOption();
    parser.addOptions({
        {"kind", "link-read, screen-read, bit-write or relay-read.", "kind"},
        {"exchanges", "Number of exchanges, a multiple of 5.", "n"},
        {"context", "Through the context entry points, on an instance of its own."},
        {"print-maps", "At the end, print the memory map to standard error, to place "
                       "counted addresses on symbols."},
    });
    if (!parser.parse(arguments)) {
        std::fprintf(stderr, "exchange_count: %s\n", qPrintable(parser.errorText()));
        return 2;
    }
    if (parser.isSet("help")) {
        std::fputs(qPrintable(parser.helpText()), stdout);
        return 0;
    }
    if (!parser.positionalArguments().isEmpty()) {
        std::fprintf(stderr, "exchange_count: unexpected argument '%s'\n",
                     qPrintable(parser.positionalArguments().first()));
        return 2;
    }

    bench::ExchangeKind kind;
    if (!bench::kindFromName(qPrintable(parser.value("kind")), &kind)) {
        std::fprintf(stderr,
                     "exchange_count: --kind: expected link-read, screen-read, bit-write or "
                     "relay-read\n");
        return 2;
    }
    bool ok = false;
    const int exchanges = parser.value("exchanges").toInt(&ok);
    if (!ok || exchanges <= 0 || exchanges % bench::ExchangeRig::kBatch != 0) {
        std::fprintf(stderr, "exchange_count: --exchanges: expected a positive multiple of %d\n",
                     bench::ExchangeRig::kBatch);
        return 2;
    }

    const auto through = parser.isSet("context") ? bench::ExchangeRig::Interface::Context
                                                 : bench::ExchangeRig::Interface::Legacy;
    bench::ExchangeRig rig(kind, through);
    int good = 0;
    for (int b = 0; b < exchanges / bench::ExchangeRig::kBatch; ++b) {
        rig.prepareBatch();
        COUNT_START();
        if (through == bench::ExchangeRig::Interface::Context) {
            for (int i = 0; i < bench::ExchangeRig::kBatch; ++i)
                good += rig.runOneOnLine() ? 1 : 0;
        } else {
            for (int i = 0; i < bench::ExchangeRig::kBatch; ++i)
                good += rig.runOne() ? 1 : 0;
        }
        COUNT_STOP();
    }
    if (parser.isSet("print-maps")) {
        QFile maps(QStringLiteral("/proc/self/maps"));
        if (maps.open(QIODevice::ReadOnly))
            std::fputs(maps.readAll().constData(), stderr);
    }
    std::printf("{\"kind\":\"%s\",\"context\":%s,\"exchanges\":%d,\"good\":%d}\n",
                bench::kindName(kind), parser.isSet("context") ? "true" : "false", exchanges, good);
    return good == exchanges ? 0 : 1;
}
