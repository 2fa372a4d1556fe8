// How long the screens wait for the driver's locks while the exchange loop
// runs flat out (every frame answered at once from prepared replies) and the
// read list of a large project (10,000 items) is rebuilt again and again.
//
// Threads of the loaded phase:
//   line     ComCommunication / DataCom without pause; each turn is timed, the
//            longest one is how long the line would have stood still;
//   rebuild  ReCreatReadVarList of the 10,000 items, then a pause of 50 ms;
//   reader   a screen: GetRegisterData of 100 words (imageMutex), then 20 us;
//   writer   a screen: AddListWriteVar of one word (listMutex), then 20 us.
// Quiet phases in the same run give the references: the two screens alone,
// and the line alone with its read list built once. line_preempted counts
// the times the kernel took the line thread off its core in the loaded
// phase: a lock held by a thread that is off its core is held until it
// comes back, so the longest waits are only the driver's doing when that
// count is small.
//
// Relay mode, so that every request of the large read list can be framed.
// Argument: 0 single-station, 1 multi-station. Counters in microseconds.
#include "support/driver_state.h"
#include "support/exchange_rig.h"
#include "support/latency_samples.h"
#include "support/replies.h"
#include "support/screen_items.h"
#include "tarvik.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <thread>

#include <sys/resource.h>

namespace
{

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
using bench::LatencySamples;

constexpr int kItems = 10000;
constexpr int kReadWords = 100;
constexpr int kScreenStation = 1;
constexpr auto kQuietPhase = 500ms;
constexpr auto kLoadedPhase = 2s;
constexpr std::int64_t kLongWaitNs = 1000000; // waits above 1 ms are counted
constexpr auto kRebuildPause = 50ms;
constexpr auto kScreenPause = 20us;
constexpr std::size_t kScreenSamples = 1 << 20;

std::int64_t nsSince(Clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start).count();
}

double us(std::int64_t ns)
{
    return double(ns) / 1000.0;
}

// A screen reading kReadWords words of area 7 from the image.
void readScreen(const std::atomic<bool> &stop, LatencySamples &waits)
{
    QString address = QStringLiteral("0");
    QByteArray values(2 * kReadWords, '\0');
    while (!stop.load(std::memory_order_relaxed)) {
        const Clock::time_point start = Clock::now();
        GetRegisterData(nullptr, 7, address, kScreenStation, &values, kReadWords);
        waits.add(nsSince(start));
        std::this_thread::sleep_for(kScreenPause);
    }
}

// A screen writing one word: the same range each time, so the queue
// coalesces it and stays short.
void writeScreen(const std::atomic<bool> &stop, LatencySamples &waits, const COM_INFO &ci)
{
    RW_VAR w;
    w.ownerKind = 1;
    w.rwFlag = 1;
    w.relayMode = ci.relayMode;
    w.nodeId = ci.localNode;
    w.areaType = 7;
    w.address = 5;
    w.count = 1;
    w.station = kScreenStation;
    w.data = QByteArray("\x34\x12", 2);
    while (!stop.load(std::memory_order_relaxed)) {
        const Clock::time_point start = Clock::now();
        AddListWriteVar(&w, 0);
        waits.add(nsSince(start));
        std::this_thread::sleep_for(kScreenPause);
    }
}

// Involuntary context switches of the calling thread so far.
long preemptions()
{
    rusage usage{};
    return getrusage(RUSAGE_THREAD, &usage) == 0 ? usage.ru_nivcsw : 0;
}

// The exchange thread, flat out; counts the exchange turns and the times the
// thread was preempted.
void runLine(const std::atomic<bool> &stop, LatencySamples &turns, bench::ReplyBook &replies,
             std::uint64_t &steps, long &preempted)
{
    const long before = preemptions();
    std::uint64_t n = 0;
    while (!stop.load(std::memory_order_relaxed)) {
        const Clock::time_point start = Clock::now();
        const int code = bench::exchangeStep(replies);
        turns.add(nsSince(start));
        if (code >= 0)
            ++n;
    }
    steps = n;
    preempted = preemptions() - before;
}

void rebuildAgainAndAgain(const std::atomic<bool> &stop, LatencySamples &rebuilds,
                          bench::ScreenItems &items)
{
    while (!stop.load(std::memory_order_relaxed)) {
        for (auto waited = 0ms; waited < kRebuildPause; waited += 5ms) {
            if (stop.load(std::memory_order_relaxed))
                return;
            std::this_thread::sleep_for(5ms);
        }
        const Clock::time_point start = Clock::now();
        ReCreatReadVarList(items.list());
        rebuilds.add(nsSince(start));
    }
}

struct Screens {
    Screens()
    {
        reads.countOver(kLongWaitNs);
        writes.countOver(kLongWaitNs);
    }
    LatencySamples reads{kScreenSamples};
    LatencySamples writes{kScreenSamples};
};

// Runs the screens (and, when given, more threads) for duration.
template <typename Extra>
void runPhase(std::chrono::milliseconds duration, Screens *screens, const COM_INFO &ci, Extra extra)
{
    std::atomic<bool> stop{false};
    std::thread reader, writer;
    if (screens) {
        reader = std::thread(readScreen, std::cref(stop), std::ref(screens->reads));
        writer =
            std::thread(writeScreen, std::cref(stop), std::ref(screens->writes), std::cref(ci));
    }
    std::thread more = extra(stop);
    std::this_thread::sleep_for(duration);
    stop.store(true);
    if (reader.joinable())
        reader.join();
    if (writer.joinable())
        writer.join();
    if (more.joinable())
        more.join();
}

void BM_ScreenWaits(benchmark::State &state)
{
    const bool multiStation = state.range(0) != 0;
    bench::resetDriver();
    COM_INFO ci = bench::benchSettings();
    ci.relayMode = 1;
    ci.multiStation = multiStation ? 1 : 0;
    SetComInfo(&ci);
    bench::ScreenItems items(kItems, multiStation);
    bench::ReplyBook replies;
    replies.prepare(4 * (ci.blockSize + 1));

    for (auto _ : state) {
        // Screens alone: the references of the screens' waits.
        Screens quiet;
        runPhase(kQuietPhase, &quiet, ci, [](const std::atomic<bool> &) { return std::thread(); });
        bench::resetDriver();

        // The line alone, with the read list built once.
        const int readList = ReCreatReadVarList(items.list());
        LatencySamples quietTurns(0);
        std::uint64_t quietSteps = 0;
        long quietPreempted = 0;
        runPhase(kQuietPhase, nullptr, ci, [&](const std::atomic<bool> &stop) {
            return std::thread(runLine, std::cref(stop), std::ref(quietTurns), std::ref(replies),
                               std::ref(quietSteps), std::ref(quietPreempted));
        });

        // Everything at once.
        Screens loaded;
        LatencySamples turns(0);
        turns.countOver(kLongWaitNs);
        LatencySamples rebuilds(4096);
        std::uint64_t steps = 0;
        long preempted = 0;
        const Clock::time_point start = Clock::now();
        runPhase(kLoadedPhase, &loaded, ci, [&](const std::atomic<bool> &stop) {
            std::thread line(runLine, std::cref(stop), std::ref(turns), std::ref(replies),
                             std::ref(steps), std::ref(preempted));
            std::thread rebuild(rebuildAgainAndAgain, std::cref(stop), std::ref(rebuilds),
                                std::ref(items));
            return std::thread([line = std::move(line), rebuild = std::move(rebuild)]() mutable {
                line.join();
                rebuild.join();
            });
        });
        const double seconds = double(nsSince(start)) / 1e9;
        state.SetIterationTime(seconds);

        if (rebuilds.count() == 0 || loaded.reads.count() == 0 || loaded.writes.count() == 0) {
            state.SkipWithError("a thread of the loaded phase did not run");
            break;
        }
        const double quietSeconds = std::chrono::duration<double>(kQuietPhase).count();
        state.counters["image_p99_us"] = us(loaded.reads.quantileNs(0.99));
        state.counters["image_max_us"] = us(loaded.reads.maxNs());
        state.counters["image_quiet_p99_us"] = us(quiet.reads.quantileNs(0.99));
        state.counters["image_quiet_max_us"] = us(quiet.reads.maxNs());
        state.counters["image_calls"] = double(loaded.reads.count());
        state.counters["image_over_1ms"] = double(loaded.reads.over());
        state.counters["list_p99_us"] = us(loaded.writes.quantileNs(0.99));
        state.counters["list_max_us"] = us(loaded.writes.maxNs());
        state.counters["list_quiet_p99_us"] = us(quiet.writes.quantileNs(0.99));
        state.counters["list_quiet_max_us"] = us(quiet.writes.maxNs());
        state.counters["list_calls"] = double(loaded.writes.count());
        state.counters["list_over_1ms"] = double(loaded.writes.over());
        state.counters["line_stall_max_us"] = us(turns.maxNs());
        state.counters["line_quiet_stall_max_us"] = us(quietTurns.maxNs());
        state.counters["line_over_1ms"] = double(turns.over());
        state.counters["line_preempted"] = double(preempted);
        state.counters["line_quiet_preempted"] = double(quietPreempted);
        state.counters["line_steps_per_s"] = double(steps) / seconds;
        state.counters["line_quiet_steps_per_s"] = double(quietSteps) / quietSeconds;
        state.counters["rebuild_p50_us"] = us(rebuilds.quantileNs(0.5));
        state.counters["rebuild_max_us"] = us(rebuilds.maxNs());
        state.counters["rebuilds"] = double(rebuilds.count());
        state.counters["read_list"] = readList;
    }
    bench::resetDriver();
    SetComInfo(nullptr);
}

BENCHMARK(BM_ScreenWaits)
    ->ArgName("multi_station")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace
