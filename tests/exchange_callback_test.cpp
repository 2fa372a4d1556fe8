// The host's callback calling back into the driver. It runs on the exchange
// thread while the driver holds its list lock: every entry point that would
// take that lock refuses at once (0 or null) and changes nothing, instead of
// waiting for ever. Each case runs on a worker thread under a watchdog, so a
// call that blocks ends the test program with a message instead of hanging.
#include "driver_fixture.h"
#include "kit/replies.h"

#include <QtCore/QList>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <sstream>
#include <string>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

namespace
{

constexpr std::chrono::seconds kWatchdog{20}; // far beyond any real run

// The driver's state as the host and the lists see it, as text, so that a
// difference shows in the failure.
std::string describe()
{
    const Tarvik &d = PLC_driver;
    std::ostringstream out;
    const auto list = [&out](const char *name, const QList<RW_VAR> &l) {
        out << name << ':';
        for (const RW_VAR &v : l)
            out << ' ' << v.ownerKind << '/' << v.ownerId << '@' << v.station << ':' << v.areaType
                << ':' << v.address << 'x' << v.count << '#' << v.aux1 << v.data.toHex().data();
        out << '\n';
    };
    list("read", d.readList);
    list("write", d.writeList);
    list("once", d.onceList);
    out << "frames " << d.sendQueue.size() << " source " << d.source << " runs " << d.writeRun
        << '/' << d.onceRun << " cycle " << d.cyclePos << " failed " << d.commFailed << '\n';
    out << "current " << d.current.address << 'x' << d.current.count << " result "
        << d.current.result << '\n';
    const COM_INFO &ci = *d.comInfo;
    out << "settings " << ci.frameTotal << ' ' << ci.frameIndex << ' ' << ci.retryCount << ' '
        << ci.cycleDone << '\n';
    out << "image";
    for (int w = 0; w < 64; ++w)
        out << ' ' << d.wordArea7[w];
    out << '\n';
    return out.str();
}

// One entry point as the callback calls it; true when it gave its refusal
// value.
struct EntryCase {
    const char *name;
    std::function<bool()> call;
};

VAR_ITEM gItem;
RW_VAR gVar;

RW_VAR writeVar()
{
    RW_VAR v = makeVar(7, 5, 1, 1);
    v.rwFlag = 1;
    v.data = QByteArray("\x34\x12", 2);
    return v;
}

RW_VAR onceVar()
{
    RW_VAR v = makeVar(7, 6, 2, 1);
    v.ownerKind = 6;
    v.ownerId = 6;
    v.addrText = QStringLiteral("6");
    v.aux1 = 9; // the splitting path would clear it
    return v;
}

// The record handed in is also checked: a refused call leaves it alone.
bool refusedWith(int result, const RW_VAR &expected)
{
    return result == 0 && gVar.aux1 == expected.aux1 && gVar.address == expected.address &&
           gVar.count == expected.count && gVar.station == expected.station;
}

const EntryCase kCases[] = {
    {"ReCreatReadVarList",
     [] {
         gItem = VAR_ITEM{};
         gItem.areaType = 7;
         gItem.addrText = QStringLiteral("40");
         gItem.count = 3;
         QList<VAR_ITEM *> items{&gItem};
         return ReCreatReadVarList(&items) == 0;
     }},
    {"AddListReadVar",
     [] {
         gVar = makeVar(7, 40, 3, 1);
         return AddListReadVar(&gVar) == 0;
     }},
    {"AddListWriteVar mode 0",
     [] {
         gVar = writeVar();
         return AddListWriteVar(&gVar, 0) == 0;
     }},
    {"AddListWriteVar mode 1",
     [] {
         gVar = writeVar();
         return AddListWriteVar(&gVar, 1) == 0;
     }},
    {"AddListOnceReadVar mode 0",
     [] {
         gVar = onceVar();
         gVar.station = 4; // single-station mode would overwrite it
         RW_VAR before = gVar;
         return refusedWith(AddListOnceReadVar(&gVar, 0), before);
     }},
    {"AddListOnceReadVar mode 1",
     [] {
         gVar = onceVar();
         return refusedWith(AddListOnceReadVar(&gVar, 1), onceVar());
     }},
    {"SetRegisterData write mode 2",
     [] {
         PLC_driver.comInfo->writeMode = 2;
         setCommFailed(PLC_driver, true); // would also write the image at once
         QString label = QStringLiteral("w");
         QString text = QStringLiteral("5");
         QByteArray values("\x34\x12", 2);
         const int result = SetRegisterData(label, 7, text, 1, &values, 1, 2, 3);
         setCommFailed(PLC_driver, false);
         return result == 0;
     }},
    {"ComCommunication", [] { return ComCommunication() == nullptr; }},
    {"DataCom",
     [] {
         QByteArray reply = QByteArray::fromHex("06");
         return DataCom(&reply, reply.size()) == nullptr;
     }},
};

// What the callback saw.
const EntryCase *gCase = nullptr;
int gRuns = 0;
bool gRefused = false;
std::string gBefore;
std::string gAfter;

void callEntryPoint(int, int, int, int)
{
    ++gRuns;
    // Settings the case may change are put back before the picture is taken.
    const int writeMode = PLC_driver.comInfo->writeMode;
    gBefore = describe();
    gRefused = gCase->call();
    PLC_driver.comInfo->writeMode = writeMode;
    gAfter = describe();
}

// Runs `exchange` on a worker thread; ends the program if it does not return.
void underWatchdog(const char *what, const std::function<void()> &exchange)
{
    std::packaged_task<void()> task(exchange);
    std::future<void> done = task.get_future();
    std::thread worker(std::move(task));
    if (done.wait_for(kWatchdog) != std::future_status::ready) {
        std::fprintf(stderr, "callback watchdog: %s did not return from the callback (deadlock)\n",
                     what);
        std::fflush(stderr);
        std::abort();
    }
    worker.join();
}

enum Trigger { FromDataCom, FromComCommunication };

class CallbackReentryTest : public DriverTest,
                            public ::testing::WithParamInterface<std::tuple<int, Trigger>>
{
  protected:
    void SetUp() override
    {
        DriverTest::SetUp();
        info.localNode = 3;
        gRuns = 0;
        gRefused = false;
        gCase = &kCases[std::get<0>(GetParam())];
        RegistCallBackFuncIntf(callEntryPoint, 0);
        // Something in every list, so that a call that got through would
        // change it.
        queueRead(makeVar(7, 20, 2, 1));
        RW_VAR w = writeVar();
        w.address = 30;
        queueWrite(w);
        queueWrite(w);
    }

    RW_VAR ownerRead(int area)
    {
        RW_VAR v = makeVar(area, 10, 2, 1);
        v.ownerKind = 4;
        v.ownerId = 1;
        v.nodeId = info.localNode;
        return v;
    }
};

TEST_P(CallbackReentryTest, RefusesAtOnceAndChangesNothing)
{
    std::function<void()> exchange;
    if (std::get<1>(GetParam()) == FromDataCom) {
        // A one-shot read that completes: DataCom calls back with status 1.
        // The writes wait behind it: their run is over.
        givenWriteRun(5);
        queueOnce(ownerRead(7));
        exchange = [] { runExchange([](const Protocol &p) { return goodReply(p); }); };
    } else {
        // A one-shot read no frame can carry: ComCommunication calls back
        // with status 2 while choosing.
        givenWriteRun(5);
        queueOnce(ownerRead(12));
        exchange = [] { ComCommunication(); };
    }
    underWatchdog(gCase->name, exchange);
    ASSERT_EQ(gRuns, 1) << "the callback ran";
    EXPECT_TRUE(gRefused) << gCase->name << " did not give its refusal value";
    EXPECT_EQ(gAfter, gBefore) << gCase->name << " changed the driver";
}

INSTANTIATE_TEST_SUITE_P(EveryListLockEntryPoint, CallbackReentryTest,
                         ::testing::Combine(::testing::Range(0,
                                                             int(sizeof kCases / sizeof kCases[0])),
                                            ::testing::Values(FromDataCom, FromComCommunication)),
                         [](const ::testing::TestParamInfo<std::tuple<int, Trigger>> &p) {
                             std::string name = kCases[std::get<0>(p.param)].name;
                             for (char &c : name)
                                 if (c == ' ')
                                     c = '_';
                             return name + (std::get<1>(p.param) == FromDataCom ? "_fromDataCom"
                                                                                : "_fromChoice");
                         });

// The calls that take no list lock go on working from the callback: reads of
// the image, and writes into it outside write mode 2.
TEST_F(DriverTest, CallbackMayStillUseTheImage)
{
    static int result = -1;
    static QByteArray read;
    RegistCallBackFuncIntf(
        [](int, int, int, int) {
            QString label = QStringLiteral("w");
            QString text = QStringLiteral("5");
            QByteArray values("\x34\x12", 2);
            result = SetRegisterData(label, 7, text, 1, &values, 1, 2, 3);
            GetRegisterData(nullptr, 7, text, 1, &read, 1);
        },
        0);
    info.writeMode = 0;
    RW_VAR v = makeVar(7, 10, 2, 1);
    v.ownerKind = 4;
    v.ownerId = 1;
    queueOnce(v);
    underWatchdog("SetRegisterData in write mode 0",
                  [] { runExchange([](const Protocol &p) { return goodReply(p); }); });
    EXPECT_EQ(result, 1);
    EXPECT_EQ(toHex(read), "34 12");
    EXPECT_EQ(PLC_driver.wordArea7[5], 0x1234);
}

// A screen write from the callback while another host thread switches the
// write mode between 0 and 2 as fast as it can (an operator's "write to
// controller" switch is such a word). The call must take its refusal and
// its path on one reading of the mode: seen as 0 it writes the image, seen
// as 2 it refuses, and it never takes the list lock its own thread holds.
// Each run is a child process under a watchdog, so a deadlock fails the test
// instead of hanging the suite; the control runs without the switch.
constexpr int kRaceExchanges = 20000;
constexpr std::chrono::seconds kChildWatchdog{60}; // a good run takes well under a second

std::atomic<int> gScreenWrites{0};
std::atomic<int> gScreenWritesRefused{0};

void screenWriteFromCallback(int, int, int, int)
{
    QString label = QStringLiteral("w");
    QString text = QStringLiteral("5");
    QByteArray values("\x34\x12", 2);
    const int result = SetRegisterData(label, 7, text, 1, &values, 1, 2, 3);
    ++gScreenWrites;
    gScreenWritesRefused += result == 0;
}

// Runs body in a child process. Returns its exit status, or -1 when it had
// not ended within the watchdog (it is then killed).
int inChildUnderWatchdog(const std::function<int()> &body)
{
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0)
        _exit(body());
    if (child < 0)
        return -2;
    const auto deadline = std::chrono::steady_clock::now() + kChildWatchdog;
    int status = 0;
    while (waitpid(child, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

class ScreenWriteRace : public DriverTest, public ::testing::WithParamInterface<bool>
{
  protected:
    // In the child: one-shot reads completing one after the other, each
    // calling back; exit 0 when every callback ran and each write either
    // went into the image or was refused.
    int exchanges(bool switching)
    {
        info.writeMode = 0;
        info.localNode = 3;
        RegistCallBackFuncIntf(screenWriteFromCallback, 0);
        std::atomic<bool> stop{false};
        std::thread operatorSwitch([&] {
            while (switching && !stop.load(std::memory_order_relaxed)) {
                __atomic_store_n(&info.writeMode, 2, __ATOMIC_RELAXED);
                __atomic_store_n(&info.writeMode, 0, __ATOMIC_RELAXED);
            }
        });
        RW_VAR read = makeVar(7, 10, 2, 1);
        read.ownerKind = 4;
        read.ownerId = 1;
        read.nodeId = 3;
        // After each run of one-shot reads the scheduler pauses once.
        for (int i = 0; i < 2 * kRaceExchanges && gScreenWrites < kRaceExchanges; ++i) {
            if (PLC_driver.onceList.isEmpty())
                AddListOnceReadVar(&read, 1);
            runExchange([](const Protocol &p) { return goodReply(p); });
        }
        stop = true;
        operatorSwitch.join();
        if (gScreenWrites != kRaceExchanges)
            return 3;
        // Without the switch every write goes into the image.
        return switching || gScreenWritesRefused == 0 ? 0 : 4;
    }
};

TEST_P(ScreenWriteRace, ScreenWriteFromTheCallbackNeverHangsTheExchange)
{
    const bool switching = GetParam();
    const int status = inChildUnderWatchdog([&] { return exchanges(switching); });
    EXPECT_NE(status, -1) << "the exchange thread hung in the callback's screen write";
    EXPECT_EQ(status, 0);
}

INSTANTIATE_TEST_SUITE_P(WithAndWithoutTheSwitch, ScreenWriteRace, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool> &p) {
                             return p.param ? "writeModeSwitching" : "control";
                         });

} // namespace
