// A fixed number of screen reads of one kind, for instruction counting as
// exchange_count counts exchanges: run it under callgrind with two counts and
// divide the difference of the totals by the difference of the counts. The
// range read was stored by a good reply first, so that its quality is good:
// what a screen usually asks.
//
//   screen_count --kind get|quality|data-quality --calls N [--bits] [--multi-station]
#include "kit/settings.h"
#include "support/replies.h"

#include "tarvik.h"
#include "tarvik_quality.h"

#include <QtCore/QCommandLineParser>
#include <QtCore/QStringList>

#include <cstdio>
#include <cstring>

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#define TOGGLE_COLLECT() CALLGRIND_TOGGLE_COLLECT
#else
#define TOGGLE_COLLECT()
#endif

namespace
{

constexpr int kUnits = 100;

// Stores the range by exchanges with good replies: a read list of the range
// in blocks of 32, turned through a few times. False when a reply failed.
bool storeRange(int areaType, const char *address)
{
    VAR_ITEM item{};
    item.areaType = quint8(areaType);
    item.station = 1;
    item.addrText = QString::fromLatin1(address);
    item.count = kUnits;
    QList<VAR_ITEM *> items{&item};
    ReCreatReadVarList(&items);
    bench::ReplyBook replies;
    for (int step = 0; step < 40; ++step) {
        Protocol *p = ComCommunication();
        if (!p)
            continue;
        QByteArray reply = replies.answer(*p);
        if (DataCom(&reply, reply.size())->result != 1)
            return false;
    }
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    QCommandLineParser parser;
    parser.setApplicationDescription("Makes N screen reads of 100 words (or bits) of one kind.");
    parser.addHelpOption();
    parser.addOptions({
        {"kind", "get (GetRegisterData), quality (GetRegisterQuality) or data-quality.", "kind"},
        {"calls", "Number of calls.", "n"},
        {"bits", "Read 100 bits of area 0 instead of 100 words of area 8."},
        {"multi-station", "Read the per-station cells of station 1."},
    });
    if (!parser.parse(arguments) || !parser.positionalArguments().isEmpty()) {
        std::fprintf(stderr, "screen_count: %s\n",
                     qPrintable(parser.errorText().isEmpty() ? QStringLiteral("unexpected argument")
                                                             : parser.errorText()));
        return 2;
    }
    if (parser.isSet("help")) {
        std::fputs(qPrintable(parser.helpText()), stdout);
        return 0;
    }
    const QString kind = parser.value("kind");
    bool ok = false;
    const int calls = parser.value("calls").toInt(&ok);
    if (!ok || calls <= 0 ||
        (kind != QLatin1String("get") && kind != QLatin1String("quality") &&
         kind != QLatin1String("data-quality"))) {
        std::fprintf(stderr, "screen_count: expected --kind get|quality|data-quality and "
                             "--calls N (N > 0)\n");
        return 2;
    }

    COM_INFO ci = kit::usualSettings();
    ci.multiStation = parser.isSet("multi-station") ? 1 : 0;
    SetComInfo(&ci);
    const bool bits = parser.isSet("bits");
    // Both inside what a link frame reaches: words 0..99 of area 8 are bytes
    // 0x00..0xC7, bits 0..99 of area 0 bytes 0xA0..0xAC.
    const int areaType = bits ? 0 : 8;
    const char *address = "0";
    if (!storeRange(areaType, address)) {
        std::fprintf(stderr, "screen_count: the range was not stored\n");
        return 1;
    }

    QString text = QString::fromLatin1(address);
    QByteArray values;
    RANGE_QUALITY q{};
    q.size = sizeof q;
    GetRegisterDataQuality(areaType, text, 1, &values, kUnits, &q);
    if (q.state != TARVIK_QUALITY_GOOD) {
        std::fprintf(stderr, "screen_count: the range is not good (state %u)\n", q.state);
        return 1;
    }
    const int which = kind == QLatin1String("get") ? 0 : kind == QLatin1String("quality") ? 1 : 2;
    int done = 0;
    TOGGLE_COLLECT();
    for (int i = 0; i < calls; ++i) {
        q.size = sizeof q;
        if (which == 0)
            done += GetRegisterData(nullptr, areaType, text, 1, &values, kUnits);
        else if (which == 1)
            done += GetRegisterQuality(areaType, text, 1, kUnits, &q) > 0 ? 1 : 0;
        else
            done += GetRegisterDataQuality(areaType, text, 1, &values, kUnits, &q) > 0 ? 1 : 0;
    }
    TOGGLE_COLLECT();
    std::printf("{\"kind\":\"%s\",\"calls\":%d,\"done\":%d}\n", qPrintable(kind), calls, done);
    return done == calls ? 0 : 1;
}
