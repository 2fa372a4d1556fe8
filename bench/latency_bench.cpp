// How long the screens wait for the driver's locks while the exchange loop
// runs and the read list of a large project (10,000 items) is rebuilt again
// and again.
//
// BM_ScreenWaits: the exchange loop flat out (every frame answered at once
// from prepared replies), on every CPU of the process. Threads:
//   line     ComCommunication / DataCom without pause; each turn is timed, the
//            longest one is how long the line would have stood still;
//   rebuild  ReCreatReadVarList of the 10,000 items, then a pause of 50 ms;
//   reader   a screen: GetRegisterData of 100 words (imageMutex), then 20 us;
//   writer   a screen: AddListWriteVar of one word (listMutex), then 20 us;
//   probe    takes listMutex every 5 us, spinning on tryLock while another
//            thread holds it: its longest wait is the longest hold of the
//            lock by any other thread, less at most the 5 us pause (waits
//            during which the probe lost its core are left out).
// Phases of one run, each with fresh samples:
//   alone    the screens and the probe alone;
//   rebuilt  the screens, the probe and the rebuilds, without the line, so
//            that the probe sees how long a rebuild holds listMutex;
//   line     the screens with the line: the reference of the loaded phase;
//   loaded   the screens, the line and the rebuilds.
// Counters (microseconds) without a prefix are the loaded phase's, ref_ the
// line phase's, alone_ the first phase's; hold_ are the probe's in the
// rebuilt phase, alone_hold_ in the first. A flat-out line relocks its
// mutexes at once, so a waiting screen can lose the race many times over and
// its longest waits on a busy machine are partly the scheduler's; the line
// phase shows how much of them is there without any rebuild. preempted
// counts the times the kernel took the line thread off its core.
//
// BM_PacedScreenWaits: what a small panel's screen sees. Every thread of the
// run on two CPUs; the line paced as a serial line at 115,200 baud would
// pace it (after ComCommunication the exchange thread sleeps for the wire
// time of the frame and its reply, holding no lock, then calls DataCom); the
// reader and the writer as above. Rounds of two phases each, the line alone
// ("quiet", the reference) and the line with the rebuilds ("rebuilding"),
// one after the other, so that whatever else loads the machine meanwhile
// falls on both alike; each phase's samples are pooled over the rounds.
// Counters: list_p999_us and ref_list_p999_us, the raw AddListWriteVar
// wait as the screen saw it, rebuilding and quiet, and their ratio; the same
// less the screen thread's run-queue time (read inside the timed span, so
// that no queueing outside it is taken off) for information.
//
// Relay mode, so that every request of the large read list can be framed.
// Argument: 0 single-station, 1 multi-station.
#include "core/instance/tarvik.h"
#include "kit/driver_reset.h"
#include "kit/requests.h"
#include "kit/settings.h"
#include "support/exchange_rig.h"
#include "support/latency_samples.h"
#include "support/replies.h"
#include "tarvik.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <random>
#include <string>
#include <thread>

#include <fcntl.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

namespace
{

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
using bench::LatencySamples;

constexpr int kItems = 10000;
constexpr int kReadWords = 100;
constexpr int kScreenStation = 1;
constexpr auto kAlonePhase = 500ms;
constexpr auto kRebuiltPhase = 1s;
constexpr auto kLinePhase = 1s;
constexpr auto kLoadedPhase = 2s;
constexpr auto kRebuildPause = 50ms;
constexpr auto kScreenPause = 20us;
constexpr auto kProbePause = 5us;
constexpr std::int64_t kLongHoldNs = 100000; // holds above 100 us are counted
constexpr std::size_t kScreenSamples = 1 << 20;
constexpr std::int64_t kLongWaitNs = 1000000; // waits above 1 ms are counted

std::int64_t nsSince(Clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start).count();
}

double us(std::int64_t ns)
{
    return double(ns) / 1000.0;
}

// Involuntary context switches of the calling thread so far.
long preemptions()
{
    rusage usage{};
    return getrusage(RUSAGE_THREAD, &usage) == 0 ? usage.ru_nivcsw : 0;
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

// Time the calling thread has spent runnable but off its core, from the
// kernel's scheduler statistics (/proc/thread-self/schedstat, second field,
// in ns); -1 when the kernel does not give it.
class RunQueueTime
{
  public:
    RunQueueTime() : fd_(::open("/proc/thread-self/schedstat", O_RDONLY | O_CLOEXEC)) {}
    ~RunQueueTime()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    RunQueueTime(const RunQueueTime &) = delete;
    RunQueueTime &operator=(const RunQueueTime &) = delete;

    std::int64_t ns() const
    {
        char text[96];
        const ssize_t n = fd_ < 0 ? -1 : ::pread(fd_, text, sizeof text - 1, 0);
        if (n <= 0)
            return -1;
        text[n] = '\0';
        long long onCore = 0, waiting = 0;
        return std::sscanf(text, "%lld %lld", &onCore, &waiting) == 2 ? waiting : -1;
    }

  private:
    int fd_;
};

// A screen writing one word: the same range each time, so the queue
// coalesces it and stays short. Each wait is taken twice: as the screen saw
// it (the call alone), and less the time the screen thread was runnable but
// waited for a core meanwhile. A flat-out line thread keeps its core, and a
// screen woken when the lock comes free may be queued behind it for up to a
// scheduler tick (4 ms here), with no lock held: the second figure is the
// driver's share. Its run-queue time is read inside the span it is taken
// off (the two readings within the span's own clock readings), so queueing
// before or after the span is never taken off a wait; the span is the call
// and the two readings, a few microseconds more than the call.
void writeScreen(const std::atomic<bool> &stop, LatencySamples &waits, LatencySamples &waitsOnCore,
                 const COM_INFO &ci)
{
    const RunQueueTime runQueue;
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
        const Clock::time_point spanStart = Clock::now();
        const std::int64_t queuedBefore = runQueue.ns();
        const Clock::time_point start = Clock::now();
        AddListWriteVar(&w, 0);
        const Clock::time_point end = Clock::now();
        const std::int64_t queuedAfter = runQueue.ns();
        const std::int64_t span = nsSince(spanStart);
        waits.add(std::chrono::duration_cast<std::chrono::nanoseconds>(end - start).count());
        if (queuedBefore >= 0 && queuedAfter >= queuedBefore)
            waitsOnCore.add(std::max<std::int64_t>(0, span - (queuedAfter - queuedBefore)));
        std::this_thread::sleep_for(kScreenPause);
    }
}

// Context switches of the calling thread so far, voluntary or not.
long contextSwitches()
{
    rusage usage{};
    return getrusage(RUSAGE_THREAD, &usage) == 0 ? usage.ru_nvcsw + usage.ru_nivcsw : 0;
}

// Takes listMutex over and over. While another thread holds it the probe
// spins on tryLock, so it waits exactly as long as the lock stays held, with
// no wake-up of a sleeping waiter added; between two takes it spins for
// kProbePause, leaving the lock to the waiting threads. A wait during which
// the probe itself was taken off its core measures the probe's absence, not
// a hold: it is counted in `switched` and left out.
void probeListLock(const std::atomic<bool> &stop, LatencySamples &holds, std::uint64_t &switched)
{
    QMutex &m = PLC_driver.listMutex;
    while (!stop.load(std::memory_order_relaxed)) {
        const long before = contextSwitches();
        const Clock::time_point start = Clock::now();
        while (!m.tryLock()) {
        }
        const std::int64_t waited = nsSince(start);
        m.unlock();
        if (contextSwitches() == before)
            holds.add(waited);
        else
            ++switched;
        const Clock::time_point resume = Clock::now() + kProbePause;
        while (Clock::now() < resume) {
        }
    }
}

struct Line {
    Line() { turns.countOver(kLongWaitNs); }
    LatencySamples turns{0};
    std::uint64_t steps = 0;
    long preempted = 0;
};

// The exchange thread, flat out.
void runLine(const std::atomic<bool> &stop, Line &line, bench::ReplyBook &replies)
{
    const long before = preemptions();
    std::uint64_t n = 0;
    while (!stop.load(std::memory_order_relaxed)) {
        const Clock::time_point start = Clock::now();
        const int code = bench::exchangeStep(replies);
        line.turns.add(nsSince(start));
        if (code >= 0)
            ++n;
    }
    line.steps = n;
    line.preempted = preemptions() - before;
}

void rebuildAgainAndAgain(const std::atomic<bool> &stop, LatencySamples &rebuilds,
                          kit::ScreenItems &items)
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

struct Phase {
    Phase()
    {
        reads.countOver(kLongWaitNs);
        writes.countOver(kLongWaitNs);
        writesOnCore.countOver(kLongWaitNs);
        holds.countOver(kLongHoldNs);
    }
    LatencySamples reads{kScreenSamples};
    LatencySamples writes{kScreenSamples};
    LatencySamples writesOnCore{kScreenSamples}; // less the writer's run-queue time
    LatencySamples holds{0};                     // the probe's waits: only the maximum is used
    std::uint64_t probeSwitched = 0;
    Line line;
    LatencySamples rebuilds{4096};
    double seconds = 0;
};

// Runs the screens, and the line, the rebuilds and the probe when asked, for
// duration.
void run(Phase &p, std::chrono::milliseconds duration, bool line, bool rebuild, bool probe,
         const COM_INFO &ci, bench::ReplyBook &replies, kit::ScreenItems &items)
{
    std::atomic<bool> stop{false};
    const Clock::time_point start = Clock::now();
    std::thread reader(readScreen, std::cref(stop), std::ref(p.reads));
    std::thread writer(writeScreen, std::cref(stop), std::ref(p.writes), std::ref(p.writesOnCore),
                       std::cref(ci));
    std::thread exchanges, rebuilds, prober;
    if (probe)
        prober = std::thread(probeListLock, std::cref(stop), std::ref(p.holds),
                             std::ref(p.probeSwitched));
    if (line)
        exchanges = std::thread(runLine, std::cref(stop), std::ref(p.line), std::ref(replies));
    if (rebuild)
        rebuilds = std::thread(rebuildAgainAndAgain, std::cref(stop), std::ref(p.rebuilds),
                               std::ref(items));
    std::this_thread::sleep_for(duration);
    stop.store(true);
    for (std::thread *t : {&reader, &writer, &exchanges, &rebuilds, &prober})
        if (t->joinable())
            t->join();
    p.seconds = double(nsSince(start)) / 1e9;
}

void report(benchmark::State &state, const std::string &prefix, const Phase &p, bool line)
{
    state.counters[prefix + "image_p99_us"] = us(p.reads.quantileNs(0.99));
    state.counters[prefix + "image_max_us"] = us(p.reads.maxNs());
    state.counters[prefix + "image_over_1ms"] = double(p.reads.over());
    state.counters[prefix + "list_p99_us"] = us(p.writes.quantileNs(0.99));
    state.counters[prefix + "list_max_us"] = us(p.writes.maxNs());
    state.counters[prefix + "list_over_1ms"] = double(p.writes.over());
    if (p.writesOnCore.count() > 0) {
        state.counters[prefix + "list_oncore_max_us"] = us(p.writesOnCore.maxNs());
        state.counters[prefix + "list_oncore_over_1ms"] = double(p.writesOnCore.over());
    }
    if (!line)
        return;
    state.counters[prefix + "line_stall_max_us"] = us(p.line.turns.maxNs());
    state.counters[prefix + "line_over_1ms"] = double(p.line.turns.over());
    state.counters[prefix + "line_steps_per_s"] = double(p.line.steps) / p.seconds;
    state.counters[prefix + "line_preempted"] = double(p.line.preempted);
}

// A fresh driver with the screen-wait runs' settings: relay frames, writes
// sent to the controller, one or many stations. The record must outlive
// the run, so it is static; SetComInfo keeps it by pointer.
const COM_INFO &setUpScreens(bool multiStation)
{
    static COM_INFO ci;
    kit::resetDriver();
    ci = kit::usualSettings(kit::Writes::SentToController);
    ci.relayMode = 1;
    ci.multiStation = multiStation ? 1 : 0;
    SetComInfo(&ci);
    return ci;
}

// One-word items of area 7 at distinct addresses of [0, 10 n), random
// stations with multiStation, the same for every run of either benchmark.
void addScreenItems(kit::ScreenItems &items, bool multiStation)
{
    std::mt19937 rng(4242u + unsigned(kItems));
    items.addRandomWords(kItems, rng, 10 * kItems - 1, multiStation, 1, QStringLiteral("w"));
}

void BM_ScreenWaits(benchmark::State &state)
{
    const bool multiStation = state.range(0) != 0;
    const COM_INFO ci = setUpScreens(multiStation);
    kit::ScreenItems items;
    addScreenItems(items, multiStation);
    bench::ReplyBook replies;
    replies.prepare(4 * (ci.blockSize + 1));

    for (auto _ : state) {
        kit::resetDriver();
        Phase alone;
        run(alone, kAlonePhase, false, false, true, ci, replies, items);

        kit::resetDriver();
        Phase rebuilt;
        run(rebuilt, kRebuiltPhase, false, true, true, ci, replies, items);

        kit::resetDriver();
        const int readList = ReCreatReadVarList(items.list());
        Phase line;
        run(line, kLinePhase, true, false, false, ci, replies, items);

        Phase loaded;
        run(loaded, kLoadedPhase, true, true, false, ci, replies, items);
        state.SetIterationTime(loaded.seconds);

        if (loaded.rebuilds.count() == 0 || loaded.reads.count() == 0 ||
            loaded.writes.count() == 0 || loaded.line.steps == 0) {
            state.SkipWithError("a thread of the loaded phase did not run");
            break;
        }
        if (rebuilt.rebuilds.count() == 0 || rebuilt.holds.count() == 0 ||
            alone.holds.count() == 0) {
            state.SkipWithError("the rebuilds or the probe did not run");
            break;
        }
        report(state, "", loaded, true);
        report(state, "ref_", line, true);
        report(state, "alone_", alone, false);
        state.counters["hold_max_us"] = us(rebuilt.holds.maxNs());
        state.counters["hold_over_100us"] = double(rebuilt.holds.over());
        state.counters["hold_rebuilds"] = double(rebuilt.rebuilds.count());
        state.counters["hold_probe_switched"] = double(rebuilt.probeSwitched);
        state.counters["alone_hold_max_us"] = us(alone.holds.maxNs());
        state.counters["rebuild_p50_us"] = us(loaded.rebuilds.quantileNs(0.5));
        state.counters["rebuild_max_us"] = us(loaded.rebuilds.maxNs());
        state.counters["rebuilds"] = double(loaded.rebuilds.count());
        state.counters["read_list"] = readList;
    }
    kit::resetDriver();
    SetComInfo(nullptr);
}

BENCHMARK(BM_ScreenWaits)
    ->ArgName("multi_station")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The paced benchmark's line: a serial line at kPacedBaud, 8N1. After
// ComCommunication the exchange thread sleeps until the frame and its reply
// would have crossed the wire, holding no lock of the driver, as a host
// blocked in its read of the port does, then hands the reply to DataCom.
// Each turn's time beyond its wire time is the line's stall.
constexpr int kPacedBaud = 115200;
constexpr int kPacedRounds = 4;
constexpr auto kPacedPhase = 1500ms;
constexpr auto kNothingToSendPause = 1ms;

void sleepUntil(const timespec &deadline)
{
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
    }
}

timespec plusNs(timespec t, std::int64_t ns)
{
    const std::int64_t total = std::int64_t(t.tv_nsec) + ns;
    t.tv_sec += time_t(total / 1000000000);
    t.tv_nsec = long(total % 1000000000);
    return t;
}

void runPacedLine(const std::atomic<bool> &stop, Line &line, bench::ReplyBook &replies)
{
    const long before = preemptions();
    std::uint64_t n = 0;
    while (!stop.load(std::memory_order_relaxed)) {
        timespec turnStart{};
        clock_gettime(CLOCK_MONOTONIC, &turnStart);
        const Clock::time_point start = Clock::now();
        Protocol *p = ComCommunication();
        if (!p) {
            std::this_thread::sleep_for(kNothingToSendPause);
            continue;
        }
        const QByteArray &reply = replies.answer(*p);
        const std::int64_t wire =
            std::int64_t(bench::wireNanoseconds(p->sendLen + reply.size(), kPacedBaud));
        sleepUntil(plusNs(turnStart, wire));
        DataCom(const_cast<QByteArray *>(&reply), reply.size());
        line.turns.add(std::max<std::int64_t>(0, nsSince(start) - wire));
        ++n;
    }
    line.steps += n;
    line.preempted += preemptions() - before;
}

// Keeps the calling thread, and the threads it starts, on the first two
// CPUs it may run on, until destroyed; cpus() is how many it got (fewer
// when the process has fewer, 0 when the kernel refused).
class TwoCpus
{
  public:
    TwoCpus()
    {
        if (sched_getaffinity(0, sizeof before_, &before_) != 0)
            return;
        cpu_set_t two;
        CPU_ZERO(&two);
        for (int c = 0; c < CPU_SETSIZE && cpus_ < 2; ++c) {
            if (CPU_ISSET(c, &before_)) {
                CPU_SET(c, &two);
                ++cpus_;
            }
        }
        if (sched_setaffinity(0, sizeof two, &two) != 0)
            cpus_ = 0;
    }
    ~TwoCpus()
    {
        if (cpus_ > 0)
            sched_setaffinity(0, sizeof before_, &before_);
    }
    TwoCpus(const TwoCpus &) = delete;
    TwoCpus &operator=(const TwoCpus &) = delete;

    int cpus() const { return cpus_; }

  private:
    cpu_set_t before_{};
    int cpus_ = 0;
};

struct PacedPhase {
    PacedPhase()
    {
        writes.countOver(kLongWaitNs);
        writesOnCore.countOver(kLongWaitNs);
        reads.countOver(kLongWaitNs);
    }
    LatencySamples reads{kScreenSamples};
    LatencySamples writes{kScreenSamples};
    LatencySamples writesOnCore{kScreenSamples};
    Line line;
    LatencySamples rebuilds{4096};
    double seconds = 0;
};

// One phase of the paced benchmark, its samples added to p.
void runPaced(PacedPhase &p, bool rebuild, const COM_INFO &ci, bench::ReplyBook &replies,
              kit::ScreenItems &items)
{
    std::atomic<bool> stop{false};
    const Clock::time_point start = Clock::now();
    std::thread reader(readScreen, std::cref(stop), std::ref(p.reads));
    std::thread writer(writeScreen, std::cref(stop), std::ref(p.writes), std::ref(p.writesOnCore),
                       std::cref(ci));
    std::thread exchanges(runPacedLine, std::cref(stop), std::ref(p.line), std::ref(replies));
    std::thread rebuilds;
    if (rebuild)
        rebuilds = std::thread(rebuildAgainAndAgain, std::cref(stop), std::ref(p.rebuilds),
                               std::ref(items));
    std::this_thread::sleep_for(kPacedPhase);
    stop.store(true);
    for (std::thread *t : {&reader, &writer, &exchanges, &rebuilds})
        if (t->joinable())
            t->join();
    p.seconds += double(nsSince(start)) / 1e9;
}

void reportPaced(benchmark::State &state, const std::string &prefix, const PacedPhase &p)
{
    state.counters[prefix + "list_p99_us"] = us(p.writes.quantileNs(0.99));
    state.counters[prefix + "list_p999_us"] = us(p.writes.quantileNs(0.999));
    state.counters[prefix + "list_max_us"] = us(p.writes.maxNs());
    state.counters[prefix + "list_over_1ms"] = double(p.writes.over());
    state.counters[prefix + "list_samples"] = double(p.writes.count());
    state.counters[prefix + "list_oncore_p999_us"] = us(p.writesOnCore.quantileNs(0.999));
    state.counters[prefix + "list_oncore_max_us"] = us(p.writesOnCore.maxNs());
    state.counters[prefix + "image_p999_us"] = us(p.reads.quantileNs(0.999));
    state.counters[prefix + "line_stall_max_us"] = us(p.line.turns.maxNs());
    state.counters[prefix + "line_steps_per_s"] = double(p.line.steps) / p.seconds;
}

void BM_PacedScreenWaits(benchmark::State &state)
{
    const bool multiStation = state.range(0) != 0;
    const TwoCpus pinned;
    if (pinned.cpus() != 2) {
        state.SkipWithError("the process cannot be kept on two CPUs");
        return;
    }
    const COM_INFO ci = setUpScreens(multiStation);
    kit::ScreenItems items;
    addScreenItems(items, multiStation);
    bench::ReplyBook replies;
    replies.prepare(4 * (ci.blockSize + 1));

    for (auto _ : state) {
        kit::resetDriver();
        const int readList = ReCreatReadVarList(items.list());
        PacedPhase quiet;
        PacedPhase rebuilding;
        for (int round = 0; round < kPacedRounds; ++round) {
            runPaced(quiet, false, ci, replies, items);
            runPaced(rebuilding, true, ci, replies, items);
        }
        state.SetIterationTime(quiet.seconds + rebuilding.seconds);
        if (rebuilding.rebuilds.count() == 0 || quiet.writes.count() == 0 ||
            rebuilding.writes.count() == 0 || quiet.line.steps == 0 || rebuilding.line.steps == 0) {
            state.SkipWithError("a thread of the paced run did not run");
            break;
        }
        reportPaced(state, "", rebuilding);
        reportPaced(state, "ref_", quiet);
        const std::int64_t reference = quiet.writes.quantileNs(0.999);
        state.counters["list_p999_ratio"] =
            reference > 0 ? double(rebuilding.writes.quantileNs(0.999)) / double(reference) : 0.0;
        state.counters["rebuild_p50_us"] = us(rebuilding.rebuilds.quantileNs(0.5));
        state.counters["rebuild_max_us"] = us(rebuilding.rebuilds.maxNs());
        state.counters["rebuilds"] = double(rebuilding.rebuilds.count());
        state.counters["read_list"] = readList;
        state.counters["cpus"] = pinned.cpus();
        state.counters["rounds"] = kPacedRounds;
        state.counters["baud"] = kPacedBaud;
    }
    kit::resetDriver();
    SetComInfo(nullptr);
}

BENCHMARK(BM_PacedScreenWaits)
    ->ArgName("multi_station")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace
