// A fixed number of whole exchanges of one kind, for instruction counting:
// run it under callgrind with two counts and divide the difference of the
// totals by the difference of the counts, so start-up and set-up cancel out.
// Under callgrind with --collect-atstart=no only the exchanges are counted:
// queueing the writes of each batch is left out.
//
//   exchange_count --kind link-read|screen-read|bit-write|relay-read --exchanges N
#include "support/exchange_rig.h"

#include <QtCore/QCommandLineParser>
#include <QtCore/QStringList>

#include <cstdio>

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#define TOGGLE_COLLECT() CALLGRIND_TOGGLE_COLLECT
#else
#define TOGGLE_COLLECT()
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

    bench::ExchangeRig rig(kind);
    int good = 0;
    for (int b = 0; b < exchanges / bench::ExchangeRig::kBatch; ++b) {
        rig.prepareBatch();
        TOGGLE_COLLECT();
        for (int i = 0; i < bench::ExchangeRig::kBatch; ++i)
            good += rig.runOne() ? 1 : 0;
        TOGGLE_COLLECT();
    }
    std::printf("{\"kind\":\"%s\",\"exchanges\":%d,\"good\":%d}\n", bench::kindName(kind),
                exchanges, good);
    return good == exchanges ? 0 : 1;
}
