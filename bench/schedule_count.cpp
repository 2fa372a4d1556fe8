// ComCommunication's choice of the next exchange beside read-list entries no
// frame can carry, for instruction counting: run it under callgrind with two
// numbers of calls and divide the difference of the totals by the difference
// of the numbers, so start-up and set-up cancel out. Under callgrind with
// --collect-atstart=no only the calls that choose an exchange are counted:
// answering the frames through DataCom is left out, and so is the first
// turn of the list, which meets every entry for the first time.
//
//   schedule_count --unbuildable N --calls C
//
// The read list holds one 32-word read of area 7 that a link frame carries
// and N reads of area 12, which no link frame carries; single-station,
// link mode, block size 32, every reply good.
#include "kit/driver_reset.h"
#include "kit/settings.h"
#include "support/replies.h"

#include "core/instance/tarvik.h"
#include "tarvik.h"

#include <QtCore/QCommandLineParser>
#include <QtCore/QStringList>

#include <cstdio>

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#define TOGGLE_COLLECT() CALLGRIND_TOGGLE_COLLECT
#else
#define TOGGLE_COLLECT()
#endif

namespace
{

constexpr int kMaxFrames = 4; // an exchange has one or two frames; more means a fault

RW_VAR readOf(int areaType, int address, const COM_INFO &ci)
{
    RW_VAR r;
    r.ownerId = -1;
    r.relayMode = ci.relayMode;
    r.nodeId = ci.localNode;
    r.areaType = areaType;
    r.address = address;
    r.count = 32;
    r.station = ci.stationNo;
    return r;
}

// Answers the frames of the exchange that ComCommunication has just chosen;
// true when it ended with a good result.
bool finish(Protocol *p, bench::ReplyBook &replies)
{
    for (int i = 0; p && i < kMaxFrames; ++i) {
        const QByteArray &reply = replies.answer(*p);
        const RW_VAR *r = DataCom(const_cast<QByteArray *>(&reply), reply.size());
        if (PLC_driver.sendQueue.isEmpty())
            return r->result == 1;
        p = ComCommunication();
    }
    return false;
}

} // namespace

int main(int argc, char *argv[])
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);

    QCommandLineParser parser;
    parser.setApplicationDescription(
        "Chooses C exchanges with N unbuildable entries in the read list.");
    parser.addHelpOption();
    parser.addOptions({
        {"unbuildable", "Entries no link frame carries (N).", "n"},
        {"calls", "Calls of ComCommunication that choose an exchange (C).", "c"},
    });
    if (!parser.parse(arguments)) {
        std::fprintf(stderr, "schedule_count: %s\n", qPrintable(parser.errorText()));
        return 2;
    }
    if (parser.isSet("help")) {
        std::fputs(qPrintable(parser.helpText()), stdout);
        return 0;
    }
    bool ok = false;
    const int unbuildable = parser.value("unbuildable").toInt(&ok);
    if (!ok || unbuildable < 0) {
        std::fprintf(stderr, "schedule_count: --unbuildable: expected a number, 0 or more\n");
        return 2;
    }
    const int calls = parser.value("calls").toInt(&ok);
    if (!ok || calls <= 0) {
        std::fprintf(stderr, "schedule_count: --calls: expected a positive number\n");
        return 2;
    }

    kit::resetDriver();
    COM_INFO info = kit::usualSettings(kit::Writes::SentToController);
    SetComInfo(&info);
    RW_VAR good = readOf(7, 0, info);
    AddListReadVar(&good);
    for (int i = 0; i < unbuildable; ++i) {
        RW_VAR bad = readOf(12, i, info);
        AddListReadVar(&bad);
    }
    bench::ReplyBook replies;
    replies.prepare(4 * 32);

    // The first turn, uncounted.
    int goodExchanges = finish(ComCommunication(), replies) ? 1 : 0;
    for (int i = 0; i < calls; ++i) {
        TOGGLE_COLLECT();
        Protocol *p = ComCommunication();
        TOGGLE_COLLECT();
        goodExchanges += finish(p, replies) ? 1 : 0;
    }
    std::printf("{\"unbuildable\":%d,\"calls\":%d,\"good\":%d}\n", unbuildable, calls,
                goodExchanges - 1);
    kit::resetDriver();
    SetComInfo(nullptr);
    return goodExchanges == calls + 1 ? 0 : 1;
}
