// Many threads against one driver: the exchange thread runs the exchange loop
// against the in-process controller model (with faults) while four screen
// threads read and write the image and a list thread rebuilds the read list
// and queues one-shot reads and writes. A watchdog turns a thread that stops
// making progress (a deadlock) into an abort with a message.
//
// Afterwards every one-shot requester has been called back exactly once, no
// queue grew past its limit, and after the queues are drained and one clean
// read cycle has run, the image equals the controller's memory.
//
// Built with TARVIK_SANITIZE=thread this is the race test; the time each
// configuration runs is TARVIK_STRESS_MS (default 1500).
#include "core/instance/driver_lock.h"
#include "driver_fixture.h"
#include "kit/replies.h"
#include "stress/qt_shared_data_tsan.h"

#if __has_include("controller_model.h")
#include "controller_model.h"
#define TARVIK_STRESS_MODEL 1
#endif

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QString>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <random>
#include <thread>
#include <vector>

namespace
{

using Clock = std::chrono::steady_clock;

constexpr int kScreens = 4;
constexpr int kOwnerKind = 3;
constexpr int kMaxOwners = 1 << 20;
constexpr int kOnceInFlight = 48; // the list thread waits above this many open one-shot reads
constexpr int kStallSeconds = 30; // a thread silent this long is taken as deadlocked
constexpr int kBlockSize = 8;

// One variable of the screens, inside the controller model's 256 bytes.
struct Range {
    int area;
    int address; // bit or word number
    int count;
};

// What the screens show: read cyclically, written by the screens.
const Range kShown[] = {
    {8, 0, 20},  // words at bytes 0x00..0x27
    {8, 30, 10}, // bytes 0x3C..0x4F
    {9, 0, 8},   // bytes 0x60..0x6F
    {7, 2, 6},   // bytes 0x84..0x8F
    {0, 0, 40},  // bits at bytes 0xA0..0xA4
    {2, 16, 16}, // bytes 0xA6..0xA7
    {5, 3, 12},  // bytes 0xE4..0xE5
};
constexpr int kShownCount = int(sizeof kShown / sizeof kShown[0]);

bool isBitArea(int area)
{
    return area <= 6;
}

// Everything the threads and the callback share. The callback only records.
struct Shared {
    std::atomic<bool> stop{false};
    std::atomic<long> exchangeSteps{0};
    std::atomic<long> screenSteps[kScreens];
    std::atomic<long> listSteps{0};
    std::atomic<bool> returned[2 + kScreens]; // exchange, list, screens
    std::atomic<int> ownersIssued{0};
    std::atomic<int> callbacks{0};
    std::atomic<int> badCallbacks{0};
    std::atomic<int> callbacksWithoutLock{0};
    std::unique_ptr<std::atomic<unsigned char>[]> calledBack {
        new std::atomic<unsigned char>[ kMaxOwners ]
    };
    std::atomic<int> badCodes{0};
    std::atomic<int> oversizedSendQueue{0};
    std::atomic<int> oversizedQueues{0};
    std::atomic<int> badReads{0};
    std::atomic<long> drops{0};
    std::atomic<long> retries{0};

    Shared()
    {
        for (auto &s : screenSteps)
            s = 0;
        for (auto &r : returned)
            r = false;
        for (int i = 0; i < kMaxOwners; ++i)
            calledBack[i] = 0;
    }
};

Shared *shared = nullptr;

void recordCallback(int tag, int ownerKind, int ownerId, int status)
{
    Shared &s = *shared;
    // The driver holds listMutex while it calls back.
    if (PLC_driver.listMutex.tryLock()) {
        PLC_driver.listMutex.unlock();
        ++s.callbacksWithoutLock;
    }
    if (tag != 77 || ownerKind != kOwnerKind || ownerId < 0 || ownerId >= kMaxOwners ||
        (status != 1 && status != 2)) {
        ++s.badCallbacks;
        return;
    }
    ++s.calledBack[ownerId];
    ++s.callbacks;
}

bool validCode(int code)
{
    if (code == 0 || code == 1 || code == 100)
        return true;
    for (int base : {10, 40, 70, 110, 140, 170})
        if (code >= base + 1 && code <= base + 12)
            return true;
    return false;
}

// Aborts the process with a message when a watched thread makes no progress
// (its step counter stays put) for longer than the stall limit. After the
// test stops them, the threads finish their current call and say they have
// returned; a thread blocked on a lock never does.
class Watchdog
{
  public:
    explicit Watchdog(std::chrono::milliseconds stall) : stall_(stall) {}

    void watch(const char *name, const std::atomic<long> *steps, const std::atomic<bool> *returned)
    {
        watched_.push_back({name, steps, returned, -1, Clock::now()});
    }

    // Returns when every watched thread has returned.
    void run()
    {
        for (;;) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            const auto now = Clock::now();
            bool running = false;
            for (Watched &w : watched_) {
                if (w.returned->load())
                    continue;
                running = true;
                const long v = w.steps->load();
                if (v != w.last) {
                    w.last = v;
                    w.since = now;
                } else if (now - w.since > stall_) {
                    std::fprintf(stderr,
                                 "stress watchdog: %s made no progress for %lld ms "
                                 "(deadlock), stuck after %ld steps\n",
                                 w.name, static_cast<long long>(stall_.count()), v);
                    std::fflush(stderr);
                    std::abort();
                }
            }
            if (!running)
                return;
        }
    }

  private:
    struct Watched {
        const char *name;
        const std::atomic<long> *steps;
        const std::atomic<bool> *returned;
        long last;
        Clock::time_point since;
    };
    std::chrono::milliseconds stall_;
    std::vector<Watched> watched_;
};

// The controller the exchange thread talks to.
class Controller
{
  public:
#ifdef TARVIK_STRESS_MODEL
    void setFaults(bool on)
    {
        using F = FaultInjector::Fault;
        const double rate = on ? 0.03 : 0.0;
        model.faults().set(F::NoReply, rate, 11);
        model.faults().set(F::Corrupt, rate, 12);
        model.faults().set(F::Short, rate, 13);
        model.faults().set(F::BadChecksum, rate, 14);
    }
    QByteArray answer(const Protocol &p)
    {
        return model.answer(p.frame.left(p.sendLen));
    }
    int injected() const
    {
        return model.faults().totalInjected();
    }
    // Values of a range as the screens read them: one byte per bit, two per word.
    QByteArray values(const Range &r) const
    {
        QByteArray out;
        if (isBitArea(r.area)) {
            for (int v : model.bits(r.area, r.address, r.count))
                out.append(char(v));
        } else {
            for (int v : model.words(r.area, r.address, r.count)) {
                out.append(char(v & 0xFF));
                out.append(char(v >> 8));
            }
        }
        return out;
    }
    static constexpr bool hasMemory = true;

  private:
    ControllerModel model;
#else
    void setFaults(bool) {}
    QByteArray answer(const Protocol &p)
    {
        return goodReply(p);
    }
    int injected() const
    {
        return 0;
    }
    QByteArray values(const Range &) const
    {
        return QByteArray();
    }
    static constexpr bool hasMemory = false;
#endif
};

struct Config {
    int multiStation;
    int relayMode;
};

// CTest names the test by this: what the case is, not its bytes.
void PrintTo(const Config &c, std::ostream *os)
{
    *os << (c.multiStation ? "multi-station" : "single station")
        << (c.relayMode ? ", relay" : ", link");
}

class StressTest : public DriverTest, public ::testing::WithParamInterface<Config>
{
  protected:
    void SetUp() override
    {
        DriverTest::SetUp();
        info.blockSize = kBlockSize;
        info.retryLimit = 2;
        info.multiStation = GetParam().multiStation;
        info.relayMode = GetParam().relayMode;
        info.localNode = 1;
        info.writeMode = 2;
        info.callbackTag = 77;
        state.reset(new Shared);
        shared = state.get();
        RegistCallBackFuncIntf(recordCallback, 0);
        const char *ms = std::getenv("TARVIK_STRESS_MS");
        runMs = ms ? std::atoi(ms) : 1500;
        if (runMs <= 0)
            runMs = 1500;
    }

    void TearDown() override
    {
        RegistCallBackFuncIntf(nullptr, 0);
        shared = nullptr;
        qDeleteAll(items);
        items.clear();
        DriverTest::TearDown();
    }

    int stationOf(int i) const { return info.multiStation ? 1 + i % 3 : info.stationNo; }

    // The read list items: every shown range, for up to three stations.
    void makeItems(std::mt19937 &rng, QList<VAR_ITEM *> &out, int maxItems)
    {
        const int n = 1 + int(rng() % unsigned(maxItems));
        for (int i = 0; i < n; ++i) {
            const Range &r = kShown[rng() % kShownCount];
            auto *item = new VAR_ITEM{};
            item->areaType = quint8(r.area);
            item->station = quint8(stationOf(int(rng())));
            item->addrText = addressText(r.area, r.address);
            item->label = QStringLiteral("v%1").arg(i);
            item->count = r.count;
            out.append(item);
        }
    }

    void exchangeThread()
    {
        Shared &s = *shared;
        while (!s.stop.load(std::memory_order_relaxed)) {
            ++s.exchangeSteps;
            Protocol *p = ComCommunication();
            if (!p) {
                std::this_thread::yield();
                continue;
            }
            if (PLC_driver.sendQueue.size() > 2)
                ++s.oversizedSendQueue;
            QByteArray reply = controller.answer(*p);
            const int code = DataCom(&reply, reply.size())->result;
            if (!validCode(code))
                ++s.badCodes;
            if (code == 0)
                ++s.retries;
            else if (code != 1 && code != 100)
                ++s.drops;
        }
    }

    void screenThread(int index)
    {
        Shared &s = *shared;
        std::mt19937 rng(1000 + index);
        QString label = QStringLiteral("screen%1").arg(index);
        QByteArray out;
        while (!s.stop.load(std::memory_order_relaxed)) {
            ++s.screenSteps[index];
            const Range &r = kShown[rng() % kShownCount];
            const int offset = int(rng() % unsigned(r.count));
            const int count = 1 + int(rng() % unsigned(r.count - offset));
            const int station = stationOf(int(rng()));
            QString text = addressText(r.area, r.address + offset);
            if (rng() % 4 == 0) {
                // Writes of at most one block, to a few ranges, so that the
                // write queue coalesces instead of filling up.
                const int n = isBitArea(r.area) ? 1 : qMin(count, kBlockSize);
                QByteArray values(isBitArea(r.area) ? n : 2 * n, '\0');
                for (char &c : values)
                    c = char(isBitArea(r.area) ? rng() % 2 : rng());
                SetRegisterData(label, r.area, text, station, &values, n, kOwnerKind + 1, index);
            } else {
                out.clear();
                if (GetRegisterData(nullptr, r.area, text, station, &out, count) != 1)
                    ++s.badReads;
                const int bytes = isBitArea(r.area) ? count : 2 * count;
                if (out.size() != bytes)
                    ++s.badReads;
                if (isBitArea(r.area))
                    for (char c : qAsConst(out))
                        if (c != 0 && c != 1)
                            ++s.badReads;
            }
        }
    }

    void listThread()
    {
        Shared &s = *shared;
        std::mt19937 rng(77);
        while (!s.stop.load(std::memory_order_relaxed)) {
            ++s.listSteps;
            switch (rng() % 8) {
            case 0: {
                QList<VAR_ITEM *> next;
                makeItems(rng, next, 12);
                ReCreatReadVarList(&next);
                qDeleteAll(next);
                break;
            }
            case 1:
            case 2:
            case 3: {
                if (s.ownersIssued - s.callbacks > kOnceInFlight) {
                    std::this_thread::yield();
                    break;
                }
                const int id = s.ownersIssued.load();
                if (id >= kMaxOwners)
                    break;
                const Range &r = kShown[rng() % kShownCount];
                RW_VAR once;
                once.ownerKind = kOwnerKind;
                once.ownerId = id;
                once.nodeId = info.localNode;
                once.areaType = r.area;
                once.addrText = addressText(r.area, r.address);
                once.station = stationOf(int(rng()));
                once.count = r.count;
                // Every range fits in one block of bits or a few of words:
                // either way the owner is told once when all are done.
                ++s.ownersIssued;
                if (AddListOnceReadVar(&once, 0) == 0 || once.count <= 0)
                    ++s.badReads;
                break;
            }
            default: {
                const Range &r = kShown[rng() % kShownCount];
                RW_VAR w;
                w.ownerKind = 9;
                w.rwFlag = 1;
                w.nodeId = info.localNode;
                w.areaType = r.area;
                w.address = r.address;
                w.station = stationOf(int(rng()));
                w.count = isBitArea(r.area) ? 1 : qMin(r.count, kBlockSize);
                w.data = QByteArray(isBitArea(r.area) ? 1 : 2 * w.count, char(rng() % 2));
                if (AddListWriteVar(&w, 0) > 1024)
                    ++s.oversizedQueues;
                break;
            }
            }
        }
    }

    void watchdog()
    {
        Shared &s = *shared;
        Watchdog dog{std::chrono::seconds(kStallSeconds)};
        dog.watch("exchange thread", &s.exchangeSteps, &s.returned[0]);
        dog.watch("list thread", &s.listSteps, &s.returned[1]);
        static const char *names[kScreens] = {"screen thread 0", "screen thread 1",
                                              "screen thread 2", "screen thread 3"};
        for (int i = 0; i < kScreens; ++i)
            dog.watch(names[i], &s.screenSteps[i], &s.returned[2 + i]);
        dog.run();
    }

    // With faults off: runs until both queues are empty and a whole read
    // cycle has been served after that.
    void drain()
    {
        controller.setFaults(false);
        for (int i = 0; i < 200000; ++i) {
            Protocol *p = ComCommunication();
            if (!p)
                break;
            QByteArray reply = controller.answer(*p);
            DataCom(&reply, reply.size());
            if (PLC_driver.writeList.isEmpty() && PLC_driver.onceList.isEmpty())
                break;
        }
        ASSERT_TRUE(PLC_driver.writeList.isEmpty());
        ASSERT_TRUE(PLC_driver.onceList.isEmpty());
        // Every entry of the read list once more, ending with a finished exchange.
        const int entries = PLC_driver.readList.size();
        for (int i = 0; i < entries; ++i) {
            const Finished f =
                runExchange([this](const Protocol &p) { return controller.answer(p); });
            ASSERT_EQ(f.source, 0);
            ASSERT_EQ(f.code, 1);
        }
    }

    std::unique_ptr<Shared> state;
    Controller controller;
    QList<VAR_ITEM *> items;
    int runMs = 1500;
};

TEST_P(StressTest, ThreadsShareTheDriverWithoutLossOrDeadlock)
{
    std::mt19937 rng(5);
    makeItems(rng, items, 12);
    ASSERT_GT(ReCreatReadVarList(&items), 0);
    controller.setFaults(true);

    Shared &s = *shared;
    std::vector<std::thread> threads;
    // Each worker says when it has returned, so that the watchdog tells a
    // finished thread from a blocked one.
    auto worker = [&s](int slot, std::function<void()> body) {
        return std::thread([&s, slot, body] {
            body();
            s.returned[slot] = true;
        });
    };
    threads.emplace_back([this] { watchdog(); });
    threads.push_back(worker(0, [this] { exchangeThread(); }));
    threads.push_back(worker(1, [this] { listThread(); }));
    for (int i = 0; i < kScreens; ++i)
        threads.push_back(worker(2 + i, [this, i] { screenThread(i); }));
    std::this_thread::sleep_for(std::chrono::milliseconds(runMs));
    s.stop = true;
    for (std::thread &t : threads)
        t.join();

    // The screens' variables, read once per shown range and station.
    qDeleteAll(items);
    items.clear();
    for (int i = 0; i < kShownCount; ++i) {
        for (int st = 0; st < (info.multiStation ? 3 : 1); ++st) {
            auto *item = new VAR_ITEM{};
            item->areaType = quint8(kShown[i].area);
            item->station = quint8(stationOf(st));
            item->addrText = addressText(kShown[i].area, kShown[i].address);
            item->count = kShown[i].count;
            items.append(item);
        }
    }
    ASSERT_GT(ReCreatReadVarList(&items), 0);
    drain();

    EXPECT_EQ(s.badCodes.load(), 0);
    EXPECT_EQ(s.oversizedSendQueue.load(), 0);
    EXPECT_EQ(s.oversizedQueues.load(), 0);
    EXPECT_EQ(s.badReads.load(), 0);
    EXPECT_EQ(s.badCallbacks.load(), 0);
    EXPECT_EQ(s.callbacksWithoutLock.load(), 0);
    EXPECT_GT(s.exchangeSteps.load(), 100);
    EXPECT_GT(s.listSteps.load(), 10);
    for (int i = 0; i < kScreens; ++i)
        EXPECT_GT(s.screenSteps[i].load(), 10) << "screen " << i;
    if (Controller::hasMemory) {
        // Faults were injected and some exchanges were retried or dropped.
        EXPECT_GT(controller.injected(), 0);
        EXPECT_GT(s.retries.load() + s.drops.load(), 0);
    }

    // Every one-shot requester was told exactly once.
    const int issued = s.ownersIssued.load();
    EXPECT_GT(issued, 0);
    int missing = 0, repeated = 0;
    for (int id = 0; id < issued; ++id) {
        const int n = s.calledBack[id].load();
        missing += n == 0;
        repeated += n > 1;
    }
    EXPECT_EQ(missing, 0) << "of " << issued << " one-shot requesters";
    EXPECT_EQ(repeated, 0) << "of " << issued << " one-shot requesters";

    // After one clean cycle the image equals the controller's memory.
    if (Controller::hasMemory) {
        for (int i = 0; i < kShownCount; ++i) {
            const Range &r = kShown[i];
            for (int st = 0; st < (info.multiStation ? 3 : 1); ++st) {
                QString text = addressText(r.area, r.address);
                QByteArray image;
                GetRegisterData(nullptr, r.area, text, stationOf(st), &image, r.count);
                EXPECT_EQ(toHex(image), toHex(controller.values(r)))
                    << "area " << r.area << " at " << r.address << ", station " << stationOf(st);
            }
        }
    }
    std::printf("[ stress   ] %ld exchange steps, %ld retries, %ld drops, %d faults, "
                "%d one-shot requesters, %ld list steps, screens %ld/%ld/%ld/%ld\n",
                s.exchangeSteps.load(), s.retries.load(), s.drops.load(), controller.injected(),
                issued, s.listSteps.load(), s.screenSteps[0].load(), s.screenSteps[1].load(),
                s.screenSteps[2].load(), s.screenSteps[3].load());
}

// The watchdog itself: a thread that blocks on the driver's list lock, held
// by another thread for ever, ends the process with the message.
TEST(StressWatchdogDeathTest, BlockedThreadAbortsWithMessage)
{
#ifdef TARVIK_TESTS_EMULATED
    // Under a user-mode emulator the test program cannot run itself again.
    ::testing::FLAGS_gtest_death_test_style = "fast";
#else
    ::testing::FLAGS_gtest_death_test_style = "threadsafe";
#endif
    EXPECT_DEATH(
        {
            COM_INFO ci = usualSettings();
            SetComInfo(&ci);
            std::atomic<long> steps{0};
            std::atomic<bool> returned{false};
            lockDriverMutex(PLC_driver.listMutex);
            std::thread blocked([&] {
                for (;;) {
                    ++steps;
                    RW_VAR w = makeVar(7, 0, 1);
                    AddListWriteVar(&w, 0); // blocks: the lock is never released
                }
            });
            Watchdog dog(std::chrono::milliseconds(300));
            dog.watch("blocked thread", &steps, &returned);
            dog.run();
            blocked.join();
        },
        "blocked thread made no progress for 300 ms");
}

INSTANTIATE_TEST_SUITE_P(Modes, StressTest,
                         ::testing::Values(Config{0, 0}, Config{0, 1}, Config{1, 0}, Config{1, 1}),
                         [](const ::testing::TestParamInfo<Config> &p) {
                             return std::string(p.param.multiStation ? "multi" : "single") +
                                    (p.param.relayMode ? "_relay" : "_link");
                         });

} // namespace
