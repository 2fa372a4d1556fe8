// One turn of a multi-station read list in link mode, block size 32, built
// plain and merged (MergeStationReads): how many exchanges it takes and how
// long the line is busy with them at 115,200 baud.
//
//   BM_StationCycle/N/merged:M   N variables over 256 stations; M = 1 merged
//
// Counters of one turn (every request of the read list served once):
//   requests     entries of the read list
//   exchanges    exchanges run (each request can be framed, so as many)
//   wire_chars   characters sent and received, plus the quiet time the
//                reference host waits after every reply (1.5 characters,
//                tarvik-host's default --quiet-chars)
//   cycle_s      wire_chars at 10 bits a character (8N1) at 115,200 baud:
//                computed from the frames' and replies' lengths, not timed
// The time is the driver's CPU time for the turn, in process, its replies
// prepared (no line).
//
// The variables: each at a random station 0..255; three in four are 1 to 4
// words of area 8 at a word a link frame reaches (0..127), one in four is
// 1 to 16 bits of area 0 at a bit a link frame reaches (0..767). The same
// variables every run.
#include "core/instance/tarvik.h"
#include "kit/driver_reset.h"
#include "kit/settings.h"
#include "support/replies.h"
#include "tarvik.h"
#include "tarvik_merge.h"

#include <benchmark/benchmark.h>

#include <deque>
#include <random>

namespace
{

constexpr int kBaud = 115200;
constexpr double kQuietChars = 1.5;
constexpr int kBitsPerChar = 10;

struct Variables {
    std::deque<VAR_ITEM> storage;
    QList<VAR_ITEM *> items;
};

void fill(Variables &v, int n)
{
    std::mt19937 rng(2626u + unsigned(n));
    std::uniform_int_distribution<int> station(0, 255);
    std::uniform_int_distribution<int> kind(0, 3);
    std::uniform_int_distribution<int> words(1, 4);
    std::uniform_int_distribution<int> bits(1, 16);
    for (int i = 0; i < n; ++i) {
        VAR_ITEM item{};
        item.station = quint8(station(rng));
        if (kind(rng) == 0) {
            item.areaType = 0;
            item.count = bits(rng);
            const int bit = std::uniform_int_distribution<int>(0, 768 - item.count)(rng);
            // Areas 0..4 name a bit as its word and one hex digit.
            item.addrText = QString::number(bit / 16) + QString::number(bit % 16, 16).toUpper();
        } else {
            item.areaType = 8;
            item.count = words(rng);
            item.addrText =
                QString::number(std::uniform_int_distribution<int>(0, 128 - item.count)(rng));
        }
        item.label = QStringLiteral("v%1").arg(i);
        v.storage.push_back(item);
        v.items.append(&v.storage.back());
    }
}

// Serves `exchanges` exchanges; adds their characters, quiet times
// included, to chars. Returns the exchanges run.
int serve(bench::ReplyBook &replies, int exchanges, double *chars)
{
    int done = 0;
    while (done < exchanges) {
        Protocol *p = ComCommunication();
        if (!p)
            break;
        const QByteArray &reply = replies.answer(*p);
        if (chars)
            *chars += p->sendLen + reply.size() + kQuietChars;
        // DataCom only reads the reply; the book's copy stays as it is.
        DataCom(const_cast<QByteArray *>(&reply), reply.size());
        if (PLC_driver.sendQueue.isEmpty())
            ++done;
    }
    return done;
}

void BM_StationCycle(benchmark::State &state)
{
    const int n = int(state.range(0));
    const bool merged = state.range(1) != 0;
    Variables vars;
    fill(vars, n);

    kit::resetDriver();
    COM_INFO info = kit::usualSettings(kit::Writes::SentToController);
    info.multiStation = 1;
    info.localNode = 0;
    SetComInfo(&info);
    MergeStationReads(merged ? 1 : 0);
    const int requests = ReCreatReadVarList(&vars.items);
    bench::ReplyBook replies;
    replies.prepare(4 * 32);

    // The first turn counts the characters; the timed ones repeat it.
    double chars = 0;
    const int exchanges = serve(replies, requests, &chars);
    if (exchanges != requests) {
        state.SkipWithError("a request of the read list was not served");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(serve(replies, requests, nullptr));

    state.counters["requests"] = requests;
    state.counters["exchanges"] = exchanges;
    state.counters["wire_chars"] = chars;
    state.counters["cycle_s"] = chars * kBitsPerChar / kBaud;

    MergeStationReads(0);
    kit::resetDriver();
    SetComInfo(nullptr);
}

void cycleArgs(benchmark::internal::Benchmark *b)
{
    b->ArgNames({"", "merged"});
    for (int n : {1000, 10000, 100000})
        for (int merged : {0, 1})
            b->Args({n, merged});
}

} // namespace

BENCHMARK(BM_StationCycle)->Apply(cycleArgs)->Unit(benchmark::kMillisecond);
