// Several serial lines in one process, one driver instance each
// (tarvik_context.h): two exchange threads run two instances against two
// controller models at the same time, with different settings, writes and
// one-shot reads on both, and nothing of one line appears on the other.
// Then the contexts' edges: refused contexts, destroying while a call runs,
// one line's callback calling the other line, and what destroying frees.
//
// Labelled unit, so the TSan job runs it.
#include "controller_model.h"
#include "core/instance/tarvik.h"
#include "kit/driver_reset.h"
#include "kit/settings.h"
#include "stress/qt_shared_data_tsan.h"
#include "tarvik.h"
#include "tarvik_context.h"
#include "tarvik_merge.h"

#include <gtest/gtest.h>

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QString>

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <functional>
#include <future>
#include <mutex>
#include <ostream>
#include <thread>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#define TARVIK_LEAK_CHECK 1
#endif
#ifdef TARVIK_COUNTS_ALLOCATIONS
#include "support/alloc_count.h"
#endif

namespace
{

using Fault = FaultInjector::Fault;

constexpr int kArea = 7;
constexpr int kWords = 16;
constexpr std::chrono::seconds kChildWatchdog{60}; // a good run takes well under a second

// One status the callback was told, with the line's tag it came with.
struct Told {
    int tag, kind, id, status;
};

std::mutex gToldMutex;
std::vector<Told> gTold;

void recordCallback(int tag, int kind, int id, int status)
{
    std::lock_guard<std::mutex> lock(gToldMutex);
    gTold.push_back({tag, kind, id, status});
}

// How a line is set up.
struct LineSettings {
    const char *name;
    bool relay;
    bool multiStation;
    int stations[2]; // the stations read (the second only in multi-station mode)
    quint16 base;    // the model's words are base + i
    int writeWord;   // the word this line's screen writes
    int ownerKind;   // the owner of this line's one-shot read
    bool dropsReplies;
};

// One line: its instance, settings record, controller model and screens.
class Line
{
  public:
    explicit Line(const LineSettings &s)
        : s_(s), info_(kit::usualSettings(kit::Writes::SentToController))
    {
        line_ = TarvikCreate();
        info_.relayMode = s.relay ? 1 : 0;
        info_.multiStation = s.multiStation ? 1 : 0;
        info_.localNode = 1;
        info_.retryLimit = 1;
        info_.callbackTag = 100 + s.ownerKind;
        info_.stationNo = s.stations[0];
        for (int i = 0; i < 100; ++i)
            plc_.setWord(kArea, i, quint16(s.base + i));
        if (s.dropsReplies)
            plc_.faults().set(Fault::NoReply, 0.05, 7);
    }
    ~Line()
    {
        qDeleteAll(items_);
        TarvikDestroy(line_);
    }
    Line(const Line &) = delete;
    Line &operator=(const Line &) = delete;

    TarvikContext *context() const { return line_; }
    const LineSettings &settings() const { return s_; }
    ControllerModel &model() { return plc_; }
    int tag() const { return info_.callbackTag; }
    int stationCount() const { return s_.multiStation ? 2 : 1; }

    // Settings, callback and the read list of the screens.
    void setUp()
    {
        TarvikSetComInfo(line_, &info_);
        TarvikRegistCallBackFuncIntf(line_, recordCallback, 0);
        for (int k = 0; k < stationCount(); ++k) {
            auto *item = new VAR_ITEM{};
            item->areaType = kArea;
            item->station = quint8(s_.stations[k]);
            item->addrText = QStringLiteral("0");
            item->count = kWords;
            items_.append(item);
        }
        ASSERT_EQ(TarvikReCreatReadVarList(line_, &items_), stationCount());
    }

    // What a screen thread does: a write of this line's word, a one-shot
    // read of this line's owner.
    void screenWork(int round)
    {
        QString label = QStringLiteral("w");
        QString text = QString::number(s_.writeWord);
        const quint16 value = quint16(s_.base + 0x800 + round);
        QByteArray bytes;
        bytes.append(char(value & 0xFF));
        bytes.append(char(value >> 8));
        TarvikSetRegisterData(line_, label, kArea, text, s_.stations[0], &bytes, 1, 2, round);
        lastWritten_ = value;
        RW_VAR once{};
        once.areaType = kArea;
        once.addrText = QStringLiteral("40");
        once.count = 4;
        once.station = quint8(s_.stations[0]);
        once.nodeId = 1;
        once.ownerKind = s_.ownerKind;
        once.ownerId = round;
        TarvikAddListOnceReadVar(line_, &once, 0);
    }

    // One frame of the exchange loop against the line's model; false when
    // there was nothing to send.
    bool frame()
    {
        Protocol *p = TarvikComCommunication(line_);
        if (!p)
            return false;
        QByteArray reply = plc_.answer(p->frame.left(p->sendLen));
        const RW_VAR *r = TarvikDataCom(line_, &reply, reply.size());
        if (r && reply.isEmpty())
            TarvikReportReplyTime(line_, r->station, 1);
        return true;
    }

    // Frames until the queues are drained and the read list has been served
    // once with every reply good (faults off).
    void settle()
    {
        plc_.faults().set(Fault::NoReply, 0.0, 1);
        for (int i = 0; i < 400; ++i)
            frame();
    }

    QByteArray image(int station, int address, int count)
    {
        QString text = QString::number(address);
        QByteArray out;
        EXPECT_EQ(TarvikGetRegisterData(line_, kArea, text, station, &out, count), 1);
        return out;
    }

    QByteArray controller(int address, int count) const
    {
        QByteArray out;
        for (int w : plc_.words(kArea, address, count)) {
            out.append(char(w & 0xFF));
            out.append(char(w >> 8));
        }
        return out;
    }

    quint16 lastWritten() const { return lastWritten_; }

  private:
    LineSettings s_;
    COM_INFO info_;
    TarvikContext *line_ = nullptr;
    ControllerModel plc_;
    QList<VAR_ITEM *> items_;
    quint16 lastWritten_ = 0;
};

LINK_STATS statsOf(TarvikContext *line, int station)
{
    LINK_STATS s{};
    s.size = sizeof s;
    EXPECT_EQ(TarvikGetLinkStats(line, station, &s), int(sizeof s));
    return s;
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

// Two lines of different settings side by side.
struct LinePair {
    const char *name;
    LineSettings first, second;
};

const LinePair kPairs[] = {
    {"LinkSingleBesideRelayMulti",
     {"link single-station", false, false, {1, 0}, 0x1000, 20, 4, false},
     {"relay multi-station", true, true, {2, 3}, 0x2000, 21, 5, true}},
    {"RelaySingleBesideLinkMulti",
     {"relay single-station", true, false, {4, 0}, 0x3000, 22, 6, true},
     {"link multi-station", false, true, {5, 6}, 0x4000, 23, 7, false}},
};

// Names the pair, so that the test's name holds still.
void PrintTo(const LinePair &pair, std::ostream *os)
{
    *os << pair.first.name << " beside " << pair.second.name;
}

class TwoLines : public ::testing::TestWithParam<LinePair>
{
  protected:
    void SetUp() override
    {
        kit::resetDriver();
        std::lock_guard<std::mutex> lock(gToldMutex);
        gTold.clear();
    }
    void TearDown() override { kit::resetDriver(); }
};

TEST_P(TwoLines, RunAtOnceAndNothingOfOneLineAppearsOnTheOther)
{
    Line a(GetParam().first);
    Line b(GetParam().second);
    ASSERT_NE(a.context(), nullptr);
    ASSERT_NE(b.context(), nullptr);
    ASSERT_NE(a.context(), b.context());
    a.setUp();
    b.setUp();

    // One exchange thread per line; this thread is both lines' screens.
    std::atomic<bool> stop{false};
    auto exchangeThread = [&stop](Line &line) {
        while (!stop.load(std::memory_order_relaxed))
            if (!line.frame())
                std::this_thread::yield();
    };
    std::thread lineA(exchangeThread, std::ref(a));
    std::thread lineB(exchangeThread, std::ref(b));
    constexpr int kRounds = 60;
    for (int round = 0; round < kRounds; ++round) {
        a.screenWork(round);
        b.screenWork(round);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    stop = true;
    lineA.join();
    lineB.join();
    // A last write and read on each line with every reply good, so that
    // the values checked below are not ones a drop purged.
    a.settle();
    b.settle();
    a.screenWork(kRounds);
    b.screenWork(kRounds);
    a.settle();
    b.settle();

    for (Line *line : {&a, &b}) {
        Line &other = line == &a ? b : a;
        SCOPED_TRACE(line->settings().name);
        // The line's faults were injected only where asked for.
        if (line->settings().dropsReplies)
            EXPECT_GT(line->model().faults().injected(Fault::NoReply), 0);
        else
            EXPECT_EQ(line->model().faults().injected(Fault::NoReply), 0);

        // Values: each station's image is its own controller's memory,
        // the line's last write included; the other line's write never
        // reached this controller.
        for (int k = 0; k < line->stationCount(); ++k)
            EXPECT_EQ(line->image(line->settings().stations[k], 0, kWords),
                      line->controller(0, kWords))
                << "station " << line->settings().stations[k];
        const int written = line->settings().writeWord;
        EXPECT_EQ(line->model().word(kArea, written), line->lastWritten());
        EXPECT_EQ(line->image(line->settings().stations[0], written, 1),
                  line->controller(written, 1));
        EXPECT_EQ(line->model().word(kArea, other.settings().writeWord),
                  quint16(line->settings().base + other.settings().writeWord));

        // Statistics: the line's stations have exchanges, the other line's
        // none; drops only on the line whose controller dropped replies.
        quint32 noReply = 0;
        for (int k = 0; k < line->stationCount(); ++k) {
            const LINK_STATS s = statsOf(line->context(), line->settings().stations[k]);
            EXPECT_GT(s.goodExchanges, 0u);
            noReply += s.noReply;
        }
        EXPECT_EQ(noReply > 0, line->settings().dropsReplies);
        for (int k = 0; k < other.stationCount(); ++k)
            EXPECT_EQ(statsOf(line->context(), other.settings().stations[k]).goodReplies, 0u);

        // The journal holds this line's frames only: as many as its
        // controller was sent, each of its own kind.
        std::vector<JOURNAL_ENTRY> journal(TARVIK_JOURNAL_ENTRIES);
        journal[0].size = sizeof(JOURNAL_ENTRY);
        const int n =
            TarvikGetExchangeJournal(line->context(), journal.data(), int(journal.size()));
        ASSERT_GT(n, 0);
        EXPECT_EQ(int(journal[size_t(n - 1)].sequence), line->model().totalFrames());
        for (int i = 0; i < n; ++i) {
            const bool linkFrame =
                journal[size_t(i)].sent[0] == 0x05 || journal[size_t(i)].sent[0] == 0x02;
            EXPECT_NE(linkFrame, line->settings().relay) << "entry " << i;
        }
    }

    // Callbacks: every owner was told once, with its own line's tag.
    std::lock_guard<std::mutex> lock(gToldMutex);
    std::vector<int> toldA(kRounds + 1), toldB(kRounds + 1);
    for (const Told &t : gTold) {
        ASSERT_TRUE(t.kind == a.settings().ownerKind || t.kind == b.settings().ownerKind);
        const bool ofA = t.kind == a.settings().ownerKind;
        EXPECT_EQ(t.tag, ofA ? a.tag() : b.tag()) << "owner kind " << t.kind;
        ASSERT_GE(t.id, 0);
        ASSERT_LE(t.id, kRounds);
        ++(ofA ? toldA : toldB)[size_t(t.id)];
    }
    for (int id = 0; id <= kRounds; ++id) {
        EXPECT_EQ(toldA[size_t(id)], 1) << "owner " << id << " of " << a.settings().name;
        EXPECT_EQ(toldB[size_t(id)], 1) << "owner " << id << " of " << b.settings().name;
    }

    // The default instance saw none of it.
    EXPECT_TRUE(PLC_driver.readList.isEmpty());
    EXPECT_TRUE(PLC_driver.writeList.isEmpty());
    EXPECT_EQ(PLC_driver.journal.newest.load(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Settings, TwoLines, ::testing::ValuesIn(kPairs),
                         [](const ::testing::TestParamInfo<LinePair> &info) {
                             return std::string(info.param.name);
                         });

// Every entry point of an instance, called on a context, with whether it
// gave its refusal value.
struct EntryPoint {
    const char *name;
    bool (*refused)(TarvikContext *);
};

COM_INFO gSpareSettings = kit::usualSettings(kit::Writes::SentToController);

const EntryPoint kEntryPoints[] = {
    {"TarvikAddListReadVar",
     [](TarvikContext *c) {
         RW_VAR v{};
         return TarvikAddListReadVar(c, &v) == 0;
     }},
    {"TarvikReCreatReadVarList",
     [](TarvikContext *c) {
         VAR_ITEM item{};
         item.areaType = kArea;
         item.addrText = QStringLiteral("0");
         item.count = 1;
         QList<VAR_ITEM *> items{&item};
         return TarvikReCreatReadVarList(c, &items) == 0;
     }},
    {"TarvikAddListWriteVar",
     [](TarvikContext *c) {
         RW_VAR v{};
         return TarvikAddListWriteVar(c, &v, 0) == 0 && TarvikAddListWriteVar(c, &v, 1) == 0;
     }},
    {"TarvikAddListOnceReadVar",
     [](TarvikContext *c) {
         RW_VAR v{};
         v.addrText = QStringLiteral("0");
         v.count = 1;
         return TarvikAddListOnceReadVar(c, &v, 1) == 0 && TarvikAddListOnceReadVar(c, &v, 0) == 0;
     }},
    {"TarvikComCommunication",
     [](TarvikContext *c) { return TarvikComCommunication(c) == nullptr; }},
    {"TarvikDataCom",
     [](TarvikContext *c) {
         QByteArray reply(1, '\x06');
         return TarvikDataCom(c, &reply, 1) == nullptr;
     }},
    {"TarvikSetRegisterData",
     [](TarvikContext *c) {
         QString label, text = QStringLiteral("0");
         QByteArray values(2, '\x01');
         return TarvikSetRegisterData(c, label, kArea, text, 1, &values, 1, 0, 0) == 0;
     }},
};

// The entry points that take no list lock, refused only for a bad context.
const EntryPoint kOtherEntryPoints[] = {
    {"TarvikGetRegisterData",
     [](TarvikContext *c) {
         QString text = QStringLiteral("0");
         QByteArray values;
         return TarvikGetRegisterData(c, kArea, text, 1, &values, 1) == 0;
     }},
    {"TarvikGetRegisterQuality",
     [](TarvikContext *c) {
         QString text = QStringLiteral("0");
         RANGE_QUALITY q{};
         q.size = sizeof q;
         return TarvikGetRegisterQuality(c, kArea, text, 1, 1, &q) == 0;
     }},
    {"TarvikGetRegisterDataQuality",
     [](TarvikContext *c) {
         QString text = QStringLiteral("0");
         QByteArray values;
         RANGE_QUALITY q{};
         q.size = sizeof q;
         return TarvikGetRegisterDataQuality(c, kArea, text, 1, &values, 1, &q) == 0;
     }},
    {"TarvikGetLinkStats",
     [](TarvikContext *c) {
         LINK_STATS s{};
         s.size = sizeof s;
         return TarvikGetLinkStats(c, 1, &s) == 0;
     }},
    {"TarvikGetExchangeJournal",
     [](TarvikContext *c) {
         JOURNAL_ENTRY e{};
         e.size = sizeof e;
         return TarvikGetExchangeJournal(c, &e, 1) == 0;
     }},
    {"TarvikMergeStationReads",
     [](TarvikContext *c) { return TarvikMergeStationReads(c, 1) == -1; }},
    {"TarvikSetComInfo, TarvikRegistCallBackFuncIntf, TarvikResetLinkStats, "
     "TarvikReportReplyTime (nothing to return: they must not crash)",
     [](TarvikContext *c) {
         TarvikSetComInfo(c, &gSpareSettings);
         TarvikRegistCallBackFuncIntf(c, recordCallback, 0);
         TarvikResetLinkStats(c);
         TarvikReportReplyTime(c, 1, 5);
         return true;
     }},
};

class Contexts : public ::testing::Test
{
  protected:
    void SetUp() override { kit::resetDriver(); }
    void TearDown() override { kit::resetDriver(); }
};

TEST_F(Contexts, NullDestroyedAndMadeUpContextsAreRefusedByEveryEntryPoint)
{
    TarvikContext *destroyed = TarvikCreate();
    ASSERT_NE(destroyed, nullptr);
    ASSERT_EQ(TarvikDestroy(destroyed), 1);
    struct {
        const char *what;
        TarvikContext *context;
    } const bad[] = {
        {"null", nullptr},
        {"destroyed", destroyed},
        {"made up, an odd generation in a free slot", reinterpret_cast<TarvikContext *>(0x7Fu)},
        {"made up, an even generation", reinterpret_cast<TarvikContext *>(std::uintptr_t(0x80u))},
        {"a real pointer", reinterpret_cast<TarvikContext *>(&gSpareSettings)},
    };
    for (const auto &b : bad) {
        for (const EntryPoint &e : kEntryPoints)
            EXPECT_TRUE(e.refused(b.context)) << e.name << " with a " << b.what << " context";
        for (const EntryPoint &e : kOtherEntryPoints)
            EXPECT_TRUE(e.refused(b.context)) << e.name << " with a " << b.what << " context";
        EXPECT_EQ(TarvikDestroy(b.context), 0) << b.what;
    }
    // The default instance took none of the settings given to bad contexts.
    EXPECT_EQ(PLC_driver.comInfo, nullptr);
    EXPECT_EQ(PLC_driver.callBack, nullptr);
}

TEST_F(Contexts, ADestroyedContextStaysRefusedWhenItsSlotHoldsANewInstance)
{
    TarvikContext *old = TarvikCreate();
    ASSERT_NE(old, nullptr);
    ASSERT_EQ(TarvikDestroy(old), 1);
    // Slots are taken in turn: within one round through the table a new
    // instance lands in old's slot.
    const std::uintptr_t slotMask = TARVIK_CONTEXT_LIMIT - 1;
    const std::uintptr_t oldSlot = reinterpret_cast<std::uintptr_t>(old) & slotMask;
    TarvikContext *reuser = nullptr;
    for (int i = 0; i < TARVIK_CONTEXT_LIMIT && !reuser; ++i) {
        TarvikContext *c = TarvikCreate();
        ASSERT_NE(c, nullptr) << i;
        if ((reinterpret_cast<std::uintptr_t>(c) & slotMask) == oldSlot)
            reuser = c;
        else
            ASSERT_EQ(TarvikDestroy(c), 1);
    }
    ASSERT_NE(reuser, nullptr) << "the round never came back to the old slot";
    ASSERT_NE(reuser, old);
    COM_INFO info = kit::usualSettings();
    TarvikSetComInfo(old, &info);
    for (const EntryPoint &e : kEntryPoints)
        EXPECT_TRUE(e.refused(old)) << e.name;
    EXPECT_EQ(TarvikDestroy(old), 0);
    // The instance in the slot got none of it: it has no settings record.
    QString text = QStringLiteral("0");
    QByteArray values;
    EXPECT_EQ(TarvikGetRegisterData(reuser, kArea, text, 1, &values, 1), 0);
    EXPECT_EQ(TarvikDestroy(reuser), 1);
}

TEST_F(Contexts, CreatingStopsAtTheLimitAndTheDefaultInstanceCannotBeDestroyed)
{
    std::vector<TarvikContext *> made;
    for (;;) {
        TarvikContext *c = TarvikCreate();
        if (!c)
            break;
        made.push_back(c);
        ASSERT_LE(int(made.size()), TARVIK_CONTEXT_LIMIT);
    }
    EXPECT_EQ(int(made.size()), TARVIK_CONTEXT_LIMIT - 1); // the default takes a slot
    EXPECT_EQ(TarvikDestroy(TarvikDefault()), 0);
    for (TarvikContext *c : made)
        EXPECT_EQ(TarvikDestroy(c), 1);
    TarvikContext *again = TarvikCreate();
    EXPECT_NE(again, nullptr);
    EXPECT_EQ(TarvikDestroy(again), 1);
}

TEST_F(Contexts, TheDefaultContextIsTheLegacyInstance)
{
    COM_INFO info = kit::usualSettings();
    TarvikSetComInfo(TarvikDefault(), &info);
    EXPECT_EQ(PLC_driver.comInfo, &info);
    RW_VAR read{};
    read.areaType = kArea;
    read.count = 2;
    EXPECT_EQ(TarvikAddListReadVar(TarvikDefault(), &read), 1);
    EXPECT_EQ(AddListReadVar(&read), 2);
    EXPECT_EQ(PLC_driver.readList.size(), 2);
    EXPECT_EQ(TarvikMergeStationReads(TarvikDefault(), 1), 0);
    EXPECT_EQ(MergeStationReads(-1), 1);
    MergeStationReads(0);
}

// A one-shot read of a local owner that completes at the next exchange, so
// the callback runs inside TarvikDataCom; info is the line's settings record.
void queueOwnedRead(TarvikContext *line, const COM_INFO &info)
{
    RW_VAR once{};
    once.areaType = kArea;
    once.addrText = QStringLiteral("0");
    once.count = 2;
    once.station = quint8(info.stationNo);
    once.nodeId = quint8(info.localNode);
    once.ownerKind = 4;
    once.ownerId = 1;
    ASSERT_EQ(TarvikAddListOnceReadVar(line, &once, 0), 1);
}

// Runs frames against a model until the callback has run; false when it
// never did.
bool exchangeUntilCalledBack(TarvikContext *line, ControllerModel &plc, std::atomic<int> &calls)
{
    for (int i = 0; i < 10 && calls.load() == 0; ++i) {
        Protocol *p = TarvikComCommunication(line);
        if (!p)
            continue;
        QByteArray reply = plc.answer(p->frame.left(p->sendLen));
        TarvikDataCom(line, &reply, reply.size());
    }
    return calls.load() > 0;
}

TarvikContext *gSelf = nullptr;
std::atomic<int> gSelfCalls{0};
std::atomic<int> gSelfDestroyed{-1};

void destroySelf(int, int, int, int)
{
    gSelfDestroyed = TarvikDestroy(gSelf);
    ++gSelfCalls;
}

TEST_F(Contexts, DestroyingAnInstanceFromItsOwnCallbackIsRefused)
{
    const int status = inChildUnderWatchdog([] {
        ControllerModel plc;
        COM_INFO info = kit::usualSettings();
        gSelf = TarvikCreate();
        TarvikSetComInfo(gSelf, &info);
        TarvikRegistCallBackFuncIntf(gSelf, destroySelf, 0);
        queueOwnedRead(gSelf, info);
        if (!exchangeUntilCalledBack(gSelf, plc, gSelfCalls))
            return 3;
        if (gSelfDestroyed != 0)
            return 4;
        // Refused, not half done: the instance still works, and goes now.
        QString text = QStringLiteral("0");
        QByteArray values;
        if (TarvikGetRegisterData(gSelf, kArea, text, 1, &values, 1) != 1)
            return 5;
        return TarvikDestroy(gSelf) == 1 ? 0 : 6;
    });
    EXPECT_EQ(status, 0) << "-1: the callback never returned; 3: no callback; 4: destroyed "
                            "from inside; 5: the instance was broken; 6: not destroyed after";
}

std::promise<void> *gInside = nullptr;
std::shared_future<void> gRelease;

void holdInsideCallback(int, int, int, int)
{
    gInside->set_value();
    gRelease.wait();
    ++gSelfCalls;
}

TEST_F(Contexts, DestroyingAnInstanceWhileItsExchangeThreadIsInsideACallIsRefused)
{
    const int status = inChildUnderWatchdog([] {
        ControllerModel plc;
        COM_INFO info = kit::usualSettings();
        TarvikContext *line = TarvikCreate();
        TarvikSetComInfo(line, &info);
        TarvikRegistCallBackFuncIntf(line, holdInsideCallback, 0);
        queueOwnedRead(line, info);
        std::promise<void> inside, release;
        gInside = &inside;
        gRelease = release.get_future().share();
        std::thread exchange([&] { exchangeUntilCalledBack(line, plc, gSelfCalls); });
        // The exchange thread is now inside TarvikDataCom, in the callback.
        inside.get_future().wait();
        const int whileInside = TarvikDestroy(line);
        release.set_value();
        exchange.join();
        if (whileInside != 0)
            return 3;
        // Destroying makes no callback: the count stays.
        const int calls = gSelfCalls.load();
        if (TarvikDestroy(line) != 1)
            return 4;
        return gSelfCalls.load() == calls ? 0 : 5;
    });
    EXPECT_EQ(status, 0) << "-1: hung; 3: destroyed while inside; 4: not destroyed after; 5: "
                            "destroying called back";
}

// Line 1's callback calls every list-locking entry point of line 2 and the
// other way round, both exchange threads at once. A guard per instance
// would let line 1's call wait for line 2's list lock, held by line 2's
// exchange thread in its callback waiting for line 1's: the guard per
// thread refuses them all.
struct CrossLine {
    TarvikContext *other = nullptr;
    std::atomic<int> calls{0};
    std::atomic<int> refusals{0};
    std::atomic<int> imageReads{0};
};
CrossLine gCross[2];

template <int Own> void callTheOtherLine(int, int, int, int)
{
    CrossLine &c = gCross[Own];
    bool all = true;
    for (const EntryPoint &e : kEntryPoints)
        all = e.refused(c.other) && all;
    c.refusals += all ? 1 : 0;
    // The image lock is another matter: the other line's image reads.
    QString text = QStringLiteral("0");
    QByteArray values;
    c.imageReads += TarvikGetRegisterData(c.other, kArea, text, 1, &values, 1);
    ++c.calls;
}

TEST_F(Contexts, InsideOneLinesCallbackTheListEntryPointsOfEveryLineRefuse)
{
    const int status = inChildUnderWatchdog([] {
        ControllerModel plcs[2];
        COM_INFO infos[2] = {kit::usualSettings(kit::Writes::SentToController),
                             kit::usualSettings(kit::Writes::SentToController)};
        TarvikContext *lines[2] = {TarvikCreate(), TarvikCreate()};
        gCross[0].other = lines[1];
        gCross[1].other = lines[0];
        TarvikSetComInfo(lines[0], &infos[0]);
        TarvikSetComInfo(lines[1], &infos[1]);
        TarvikRegistCallBackFuncIntf(lines[0], callTheOtherLine<0>, 0);
        TarvikRegistCallBackFuncIntf(lines[1], callTheOtherLine<1>, 0);
        constexpr int kReads = 200;
        std::vector<std::thread> threads;
        for (int k = 0; k < 2; ++k) {
            threads.emplace_back([&, k] {
                for (int i = 0; i < kReads; ++i) {
                    const int before = gCross[k].calls.load();
                    queueOwnedRead(lines[k], infos[k]);
                    for (int f = 0; f < 10 && gCross[k].calls.load() == before; ++f) {
                        Protocol *p = TarvikComCommunication(lines[k]);
                        if (!p)
                            continue;
                        QByteArray reply = plcs[k].answer(p->frame.left(p->sendLen));
                        TarvikDataCom(lines[k], &reply, reply.size());
                    }
                }
            });
        }
        for (std::thread &t : threads)
            t.join();
        for (int k = 0; k < 2; ++k) {
            if (gCross[k].calls != kReads)
                return 3;
            if (gCross[k].refusals != kReads)
                return 4;
            if (gCross[k].imageReads != kReads)
                return 5;
            // Nothing got through: the other line's lists hold only what its
            // own thread queued, and all of that is served.
            if (TarvikComCommunication(lines[k]) != nullptr)
                return 6;
        }
        return TarvikDestroy(lines[0]) + TarvikDestroy(lines[1]) == 2 ? 0 : 7;
    });
    EXPECT_EQ(status, 0) << "-1: deadlock; 3: a callback missing; 4: a call got through; 5: "
                            "an image read refused; 6: a list changed; 7: not destroyed";
}

// One line's life: everything it takes, lists, queues, image cells,
// frame records, journal, then destroyed.
void oneLineLife()
{
    ControllerModel plc;
    COM_INFO info = kit::usualSettings(kit::Writes::SentToController);
    info.multiStation = 1;
    TarvikContext *line = TarvikCreate();
    ASSERT_NE(line, nullptr);
    TarvikSetComInfo(line, &info);
    TarvikRegistCallBackFuncIntf(
        line, [](int, int, int, int) {}, 0);
    TarvikMergeStationReads(line, 1);
    std::vector<VAR_ITEM> items(6);
    QList<VAR_ITEM *> list;
    for (int i = 0; i < 6; ++i) {
        items[size_t(i)].areaType = kArea;
        items[size_t(i)].station = quint8(1 + i % 3);
        items[size_t(i)].addrText = QString::number(8 * i);
        items[size_t(i)].count = 6;
        list.append(&items[size_t(i)]);
    }
    TarvikReCreatReadVarList(line, &list);
    QString label = QStringLiteral("w"), text = QStringLiteral("3");
    QByteArray values(8, '\x11');
    TarvikSetRegisterData(line, label, kArea, text, 2, &values, 4, 1, 1);
    RW_VAR once{};
    once.areaType = kArea;
    once.addrText = QStringLiteral("30");
    once.count = 3;
    once.station = 2;
    TarvikAddListOnceReadVar(line, &once, 0);
    for (int i = 0; i < 50; ++i) {
        Protocol *p = TarvikComCommunication(line);
        if (!p)
            continue;
        QByteArray reply = plc.answer(p->frame.left(p->sendLen));
        TarvikDataCom(line, &reply, reply.size());
    }
    // Queued, not yet sent, when the line goes.
    TarvikSetRegisterData(line, label, kArea, text, 3, &values, 4, 1, 2);
    ASSERT_EQ(TarvikDestroy(line), 1);
}

TEST_F(Contexts, DestroyingAnInstanceFreesEverythingItTook)
{
    // The first life warms up what Qt and the C library keep for good.
    oneLineLife();
#ifdef TARVIK_COUNTS_ALLOCATIONS
    // Every block taken in a life is given back by its end: malloc and free
    // counted in this process and every library, Qt included.
    bench::startCountingAllocations();
    for (int i = 0; i < 3; ++i)
        oneLineLife();
    const bench::AllocCount c = bench::stopCountingAllocations();
    EXPECT_GT(c.allocations, 0u) << "the counter counted nothing";
    EXPECT_EQ(c.allocations, c.frees) << "blocks left allocated by three lives";
#endif
#ifdef TARVIK_LEAK_CHECK
    for (int i = 0; i < 3; ++i)
        oneLineLife();
    EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0) << "LeakSanitizer found a leak";
#endif
}

} // namespace
