// The write queue: coalescing behind the head, the queue limit and mode 1.
#include "controller_model.h"
#include "core/driver_lock.h"
#include "driver_fixture.h"
#include "lists/write_index.h"
#include "replies.h"

#include <cctype>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace
{

class WriteQueue : public DriverTest
{
  protected:
    static RW_VAR write(int area, int address, int count, int station, const char *value)
    {
        RW_VAR v = makeVar(area, address, count, station);
        v.rwFlag = 1;
        v.data = QByteArray(value);
        return v;
    }

    static QByteArray dataAt(int i) { return PLC_driver.writeList.at(i).data; }
};

TEST_F(WriteQueue, WaitingWriteOfTheSameRangeIsReplacedInPlace)
{
    RW_VAR a = write(7, 100, 2, 1, "A");
    RW_VAR b = write(7, 200, 1, 1, "B");
    RW_VAR c = write(7, 300, 1, 1, "C");
    AddListWriteVar(&a, 0);
    AddListWriteVar(&b, 0);
    AddListWriteVar(&c, 0);

    RW_VAR newer = write(7, 200, 1, 1, "B2");
    newer.ownerKind = 3;
    newer.ownerId = 44;
    newer.label = "screen";
    newer.addrText = "200";
    newer.nodeId = 6;
    EXPECT_EQ(AddListWriteVar(&newer, 0), 3);
    EXPECT_EQ(dataAt(0), "A");
    EXPECT_EQ(dataAt(2), "C");
    // Every field comes from the new write, owner included.
    const RW_VAR &e = PLC_driver.writeList.at(1);
    EXPECT_EQ(e.data, "B2");
    EXPECT_EQ(e.ownerKind, 3);
    EXPECT_EQ(e.ownerId, 44);
    EXPECT_EQ(e.label, "screen");
    EXPECT_EQ(e.addrText, "200");
    EXPECT_EQ(e.nodeId, 6);
    // The caller's record is not changed.
    EXPECT_EQ(newer.data, "B2");
    EXPECT_EQ(newer.address, 200);
}

TEST_F(WriteQueue, TheHeadIsNeverReplaced)
{
    RW_VAR a = write(7, 100, 2, 1, "A");
    AddListWriteVar(&a, 0);
    RW_VAR again = write(7, 100, 2, 1, "A2");
    // A queue of one: appended behind the head, both are sent.
    EXPECT_EQ(AddListWriteVar(&again, 0), 2);
    // Two entries: the head is not looked at, the second one is replaced.
    RW_VAR third = write(7, 100, 2, 1, "A3");
    EXPECT_EQ(AddListWriteVar(&third, 0), 2);
    EXPECT_EQ(dataAt(0), "A");
    EXPECT_EQ(dataAt(1), "A3");
}

TEST_F(WriteQueue, MatchNeedsStationAreaAddressAndCount)
{
    RW_VAR head = write(9, 0, 1, 1, "H");
    RW_VAR waiting = write(7, 200, 2, 1, "W");
    AddListWriteVar(&head, 0);
    AddListWriteVar(&waiting, 0);
    const RW_VAR others[] = {write(7, 200, 2, 2, "station"), write(8, 200, 2, 1, "area"),
                             write(7, 201, 2, 1, "address"), write(7, 200, 1, 1, "count")};
    int expected = 2;
    for (RW_VAR other : others) {
        SCOPED_TRACE(other.data.constData());
        EXPECT_EQ(AddListWriteVar(&other, 0), ++expected);
    }
    EXPECT_EQ(dataAt(1), "W");
}

TEST_F(WriteQueue, LaterOfTwoEqualWaitingEntriesIsReplaced)
{
    RW_VAR head = write(9, 0, 1, 1, "H");
    RW_VAR first = write(7, 5, 1, 1, "1");
    RW_VAR second = write(7, 5, 1, 1, "2");
    AddListWriteVar(&head, 0);
    AddListWriteVar(&first, 1);
    AddListWriteVar(&second, 1);
    // Replacing the first would send "2" after "N".
    RW_VAR newer = write(7, 5, 1, 1, "N");
    EXPECT_EQ(AddListWriteVar(&newer, 0), 3);
    EXPECT_EQ(dataAt(1), "1");
    EXPECT_EQ(dataAt(2), "N");
}

// Where a new write goes when other writes overlap its range: it replaces a
// waiting write of its range only when nothing queued after that one
// overlaps; otherwise it is appended.
struct Range {
    int area, address, count, station;
};

struct PlaceCase {
    const char *name;
    std::vector<Range> queued; // the first is the head
    Range write;
    int replaced; // position replaced, -1: appended
};

class WritePlace : public WriteQueue, public ::testing::WithParamInterface<PlaceCase>
{
};

TEST_P(WritePlace, NewerValueIsNeverOvertaken)
{
    const PlaceCase &c = GetParam();
    QList<RW_VAR> before;
    for (const Range &r : c.queued) {
        RW_VAR v = write(r.area, r.address, r.count, r.station, "old");
        AddListWriteVar(&v, 1);
        before.append(v);
    }
    RW_VAR w = write(c.write.area, c.write.address, c.write.count, c.write.station, "new");
    EXPECT_EQ(lists::plainPlace(before, w), c.replaced) << "the reference scan";

    const int size = AddListWriteVar(&w, 0);
    const QList<RW_VAR> &q = PLC_driver.writeList;
    if (c.replaced >= 0) {
        EXPECT_EQ(size, before.size());
        EXPECT_EQ(dataAt(c.replaced), "new");
    } else {
        EXPECT_EQ(size, before.size() + 1);
        EXPECT_EQ(q.last().data, "new");
    }
    for (int i = 0; i < before.size(); ++i) {
        if (i != c.replaced) {
            EXPECT_EQ(dataAt(i), "old") << i;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Overlaps, WritePlace,
    ::testing::Values(
        PlaceCase{"same range, nothing after it", {{9, 0, 1, 1}, {7, 10, 1, 1}}, {7, 10, 1, 1}, 1},
        PlaceCase{"a later write covers the range in part",
                  {{9, 0, 1, 1}, {7, 10, 1, 1}, {7, 10, 2, 1}},
                  {7, 10, 1, 1},
                  -1},
        PlaceCase{"a later write covers the last unit",
                  {{9, 0, 1, 1}, {7, 10, 3, 1}, {7, 12, 1, 1}},
                  {7, 10, 3, 1},
                  -1},
        PlaceCase{"a later write starts before the range",
                  {{9, 0, 1, 1}, {7, 10, 2, 1}, {7, 8, 3, 1}},
                  {7, 10, 2, 1},
                  -1},
        PlaceCase{"a later write ends just before",
                  {{9, 0, 1, 1}, {7, 10, 2, 1}, {7, 8, 2, 1}, {7, 12, 4, 1}},
                  {7, 10, 2, 1},
                  1},
        PlaceCase{"a later write of another station",
                  {{9, 0, 1, 1}, {7, 10, 1, 1}, {7, 10, 2, 2}},
                  {7, 10, 1, 1},
                  1},
        PlaceCase{"a later write of another area",
                  {{9, 0, 1, 1}, {7, 10, 1, 1}, {8, 10, 2, 1}},
                  {7, 10, 1, 1},
                  1},
        PlaceCase{"a later write of count 0 still covers its address",
                  {{9, 0, 1, 1}, {2, 40, 1, 1}, {2, 40, 0, 1}},
                  {2, 40, 1, 1},
                  -1},
        PlaceCase{"a later write of the same range",
                  {{9, 0, 1, 1}, {7, 5, 1, 1}, {7, 5, 1, 1}},
                  {7, 5, 1, 1},
                  2},
        PlaceCase{"the newest overlapping write has another range",
                  {{9, 0, 1, 1}, {7, 5, 1, 1}, {7, 4, 2, 1}, {7, 5, 1, 1}, {7, 5, 3, 1}},
                  {7, 5, 1, 1},
                  -1},
        PlaceCase{"the head is never replaced", {{7, 10, 1, 1}, {7, 11, 1, 1}}, {7, 10, 1, 1}, -1},
        PlaceCase{"an overlapping head does not block",
                  {{7, 10, 2, 1}, {7, 10, 1, 1}},
                  {7, 10, 1, 1},
                  1}),
    [](const ::testing::TestParamInfo<PlaceCase> &info) {
        std::string name;
        for (const char *p = info.param.name; *p; ++p)
            if (std::isalnum(static_cast<unsigned char>(*p)))
                name += *p;
        return name;
    });

TEST_F(WriteQueue, LimitOf1024ExceptInMode1)
{
    for (int i = 0; i < 1024; ++i) {
        RW_VAR v = write(7, i, 1, 1, "v");
        ASSERT_EQ(AddListWriteVar(&v, 0), i + 1);
    }
    RW_VAR extra = write(7, 5000, 1, 1, "x");
    EXPECT_EQ(AddListWriteVar(&extra, 0), 1024);
    EXPECT_EQ(PLC_driver.writeList.last().address, 1023);

    // A full queue still takes a write that replaces a waiting one.
    RW_VAR replacing = write(7, 500, 1, 1, "r");
    EXPECT_EQ(AddListWriteVar(&replacing, 0), 1024);
    EXPECT_EQ(dataAt(500), "r");

    // Mode 1 appends beyond the limit and never coalesces.
    RW_VAR unconditional = write(7, 500, 1, 1, "u");
    EXPECT_EQ(AddListWriteVar(&unconditional, 1), 1025);
    EXPECT_EQ(AddListWriteVar(&unconditional, 1), 1026);
    EXPECT_EQ(dataAt(500), "r");
    EXPECT_EQ(dataAt(1025), "u");
}

// Mode-1 writes may take the queue past its limit. A screen write whose
// pieces all replace waiting writes needs no room and is still taken, as
// AddListWriteVar(piece, 0) takes it; one that needs an entry is refused.
TEST_F(WriteQueue, ScreenWriteThatOnlyReplacesFitsAQueueOverTheLimit)
{
    info.writeMode = 2;
    for (int i = 0; i < 1030; ++i) {
        RW_VAR v = write(7, i, 1, info.stationNo, "v");
        ASSERT_EQ(AddListWriteVar(&v, 1), i + 1);
    }
    QString label = "screen";
    QString text = "5";
    QByteArray values("\x34\x12", 2);
    EXPECT_EQ(SetRegisterData(label, 7, text, 0, &values, 1, 0, 0), 1030);
    EXPECT_EQ(dataAt(5), values);

    text = "5000";
    EXPECT_EQ(SetRegisterData(label, 7, text, 0, &values, 1, 0, 0), 0);
    EXPECT_EQ(PLC_driver.writeList.size(), 1030);
}

// Two screens write one range while the link is down, so each write also
// goes into the image at once. The queue keeps the write that came last;
// the image must show that same value, never the other screen's. The
// interleaving that breaks it (one screen's image store overtaken by the
// other's queueing) is rare, so a regression shows in some runs only; sound
// code never fails.
TEST_F(WriteQueue, ImageAgreesWithTheQueueWhenScreensRace)
{
    info.writeMode = 2;
    RW_VAR head = write(7, 900, 1, info.stationNo, "h"); // under way, never replaced
    AddListWriteVar(&head, 0);
    setCommFailed(true);

    constexpr int kRounds = 40000;
    int disagreed = 0;
    for (int round = 0; round < kRounds && disagreed == 0; round += 20) {
        std::vector<std::thread> screens;
        for (int t = 0; t < 2; ++t) {
            screens.emplace_back([t] {
                QString label = "screen";
                QString text = "10";
                for (int i = 0; i < 20; ++i) {
                    QByteArray values(2, char(t + 1));
                    SetRegisterData(label, 7, text, 0, &values, 1, 0, t);
                }
            });
        }
        for (std::thread &s : screens)
            s.join();
        const QByteArray queued = PLC_driver.writeList.last().data;
        if (quint8(queued.at(0)) != PLC_driver.wordArea7[10] >> 8)
            ++disagreed;
    }
    EXPECT_EQ(disagreed, 0);
}

TEST_F(WriteQueue, WorksWithoutSettingsAndIgnoresNull)
{
    SetComInfo(nullptr);
    RW_VAR v = write(7, 1, 1, 1, "v");
    EXPECT_EQ(AddListWriteVar(&v, 0), 1);
    EXPECT_EQ(AddListWriteVar(nullptr, 0), 0);
    EXPECT_EQ(AddListWriteVar(nullptr, 1), 0);
    EXPECT_EQ(PLC_driver.writeList.size(), 1);
}

// Writers, one-shot readers and a read list rebuild at the same time: every
// change of the lists happens under the list lock, so nothing is lost.
TEST_F(WriteQueue, ConcurrentCallersLoseNothing)
{
    constexpr int kPerThread = 2000;
    std::vector<std::thread> threads;
    for (int t = 0; t < 3; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < kPerThread; ++i) {
                RW_VAR v = makeVar(7, t * kPerThread + i, 1);
                AddListWriteVar(&v, 1);
            }
        });
    }
    threads.emplace_back([] {
        for (int i = 0; i < kPerThread; ++i) {
            RW_VAR v = makeVar(7, 0, 1);
            v.ownerId = i;
            v.addrText = QString::number(i % 9000);
            AddListOnceReadVar(&v, 1);
        }
    });
    threads.emplace_back([] {
        VAR_ITEM item{};
        item.areaType = 7;
        item.addrText = "10";
        item.count = 100;
        QList<VAR_ITEM *> items{&item};
        for (int i = 0; i < 200; ++i)
            ReCreatReadVarList(&items);
    });
    for (std::thread &t : threads)
        t.join();
    EXPECT_EQ(PLC_driver.writeList.size(), 3 * kPerThread);
    EXPECT_EQ(PLC_driver.onceList.size(), kPerThread);
    EXPECT_EQ(PLC_driver.readList.size(), 4);
}

// Screen writes behind a write whose exchange is under way, sent to a model
// controller that applies every frame: word 10 ends with the value written
// last, in the controller and in the image.
class WriteOrder : public DriverTest, public ::testing::WithParamInterface<int>
{
  protected:
    int screenWrite(int word, std::initializer_list<quint16> words)
    {
        QString label = "screen";
        QString text = QString::number(word);
        QByteArray values;
        for (quint16 w : words) {
            values.append(char(w & 0xFF));
            values.append(char(w >> 8));
        }
        return SetRegisterData(label, 7, text, 0, &values, int(words.size()), 2, 1);
    }

    quint16 imageWord(int word)
    {
        QString text = QString::number(word);
        QByteArray out;
        GetRegisterData(nullptr, 7, text, 0, &out, 1);
        return quint16(quint8(out.at(0)) | quint8(out.at(1)) << 8);
    }

    ControllerModel plc;
};

TEST_P(WriteOrder, LastValueWrittenWinsBehindAWriteUnderWay)
{
    info.relayMode = GetParam();
    info.writeMode = 2;
    info.localNode = 1;
    ASSERT_EQ(screenWrite(50, {0x1111}), 1);
    Protocol *first = ComCommunication(); // the write to word 50 is under way
    ASSERT_NE(first, nullptr);

    EXPECT_EQ(screenWrite(10, {0xAAAA}), 2);
    EXPECT_EQ(screenWrite(10, {0xBBBB, 0xBBBB}), 3);
    // Replacing the first write to word 10 would send 0xBBBB after it.
    EXPECT_EQ(screenWrite(10, {0xCCCC}), 4);
    ASSERT_EQ(PLC_driver.writeList.size(), 4);
    EXPECT_EQ(PLC_driver.writeList.at(1).data, QByteArray("\xAA\xAA", 2));
    EXPECT_EQ(PLC_driver.writeList.at(3).data, QByteArray("\xCC\xCC", 2));

    QByteArray reply = plc.answer(first->frame.left(first->sendLen));
    DataCom(&reply, reply.size());
    for (int i = 0; i < 64 && !PLC_driver.sendQueue.isEmpty(); ++i)
        step([this](const Protocol &p) { return plc.answer(p.frame.left(p.sendLen)); });
    while (!PLC_driver.writeList.isEmpty())
        ASSERT_EQ(runExchange([this](const Protocol &p) {
                      return plc.answer(p.frame.left(p.sendLen));
                  }).code,
                  1);

    const ControllerModel::Frame kind = info.relayMode != 0 ? ControllerModel::Frame::RelayWrite
                                                            : ControllerModel::Frame::ByteWrite;
    EXPECT_EQ(plc.frames(kind), 4);
    EXPECT_EQ(plc.frames(ControllerModel::Frame::Invalid), 0);
    EXPECT_EQ(plc.word(7, 50), 0x1111);
    EXPECT_EQ(plc.word(7, 10), 0xCCCC);
    EXPECT_EQ(plc.word(7, 11), 0xBBBB);
    EXPECT_EQ(imageWord(10), 0xCCCC);
    EXPECT_EQ(imageWord(11), 0xBBBB);
}

INSTANTIATE_TEST_SUITE_P(LinkAndRelay, WriteOrder, ::testing::Values(0, 1));

// The queue's index against the plain scan of the coalescing rule, over
// random sequences of writes in a small address space (so that ranges meet
// often) mixed with every other change of the queue: exchanges that end
// good or are dropped (the head leaves, a drop purges), clears and appends
// made directly on the list, and whole screen writes.
class WriteIndexEquivalence : public DriverTest,
                              public ::testing::WithParamInterface<std::tuple<int, unsigned>>
{
  protected:
    void SetUp() override
    {
        DriverTest::SetUp();
        info.relayMode = 1; // every write builds a frame
        info.writeMode = 2;
        info.blockSize = 3;
        info.localNode = 1;
        info.multiStation = std::get<0>(GetParam());
        rng.seed(std::get<1>(GetParam()));
    }

    int pick(int n) { return int(rng() % unsigned(n)); }

    RW_VAR randomWrite()
    {
        static const int counts[] = {1, 1, 1, 2, 3, 4, 0, -1};
        static const int areas[] = {5, 8, 8, 9}; // bits of area 5 have decimal texts
        RW_VAR w = makeVar(areas[pick(4)], pick(24) - 1, counts[pick(8)], 1 + pick(3));
        w.rwFlag = 1;
        w.nodeId = 1;
        w.ownerId = ++written;
        w.data = QByteArray::number(written);
        return w;
    }

    // The reference applies one coalescing write by the plain scan.
    static void plainAdd(QList<RW_VAR> &queue, const RW_VAR &w)
    {
        const int position = lists::plainPlace(queue, w);
        if (position >= 0)
            queue[position] = w;
        else if (queue.size() < 1024)
            queue.append(w);
    }

    // The pieces SetRegisterData makes of a write of `count` units.
    QList<RW_VAR> piecesOf(int area, int address, int count, int station, const QByteArray &v)
    {
        QList<RW_VAR> pieces;
        const bool bits = area <= 6;
        const int block = bits ? 1 : info.blockSize;
        for (int j = 0; j * block < count; ++j) {
            RW_VAR p = makeVar(area, address + j * block, qMin(block, count - j * block),
                               info.multiStation != 0 ? station : info.stationNo);
            p.data = bits ? v.mid(j, 1) : v.mid(2 * j * block, 2 * p.count);
            pieces.append(p);
        }
        return pieces;
    }

    static std::string describe(const RW_VAR &v)
    {
        return std::to_string(v.station) + "/" + std::to_string(v.areaType) + "/" +
               std::to_string(v.address) + "+" + std::to_string(v.count) + "=" +
               v.data.toStdString();
    }

    // The first entry where the queues differ, or -1.
    static int firstDifference(const QList<RW_VAR> &a, const QList<RW_VAR> &b)
    {
        for (int i = 0; i < qMin(a.size(), b.size()); ++i)
            if (!lists::sameWriteRange(a.at(i), b.at(i)) || a.at(i).data != b.at(i).data)
                return i;
        return a.size() == b.size() ? -1 : qMin(a.size(), b.size());
    }

    // Runs the next write exchange; after a run of writes the scheduler
    // first pauses once (no frame).
    Finished nextWriteExchange(const Answer &reply)
    {
        Finished f = runExchange(reply);
        return f.source < 0 ? runExchange(reply) : f;
    }

    std::mt19937 rng;
    int written = 0;
};

TEST_P(WriteIndexEquivalence, SameQueueAsThePlainScan)
{
    QList<RW_VAR> reference;
    int replaced = 0, appendedBehindOverlap = 0, refusedWhole = 0;
    const Answer good = [](const Protocol &p) { return goodReply(p); };
    const Answer silent = [](const Protocol &) { return QByteArray(); };
    for (int op = 0; op < 4000; ++op) {
        const int kind = pick(100);
        if (kind < 55) {
            const RW_VAR w = randomWrite();
            const int position = lists::plainPlace(reference, w);
            replaced += position >= 0;
            bool overlapped = false;
            for (int i = 1; i < reference.size(); ++i)
                overlapped |= lists::sameWriteRange(reference.at(i), w);
            appendedBehindOverlap += position < 0 && overlapped;
            plainAdd(reference, w);
            RW_VAR copy = w;
            ASSERT_EQ(AddListWriteVar(&copy, 0), reference.size());
        } else if (kind < 65) {
            RW_VAR w = randomWrite();
            reference.append(w);
            ASSERT_EQ(AddListWriteVar(&w, 1), reference.size());
        } else if (kind < 75) {
            // A whole screen write of up to 7 words or bits.
            const RW_VAR w = randomWrite();
            const int count = 1 + pick(7);
            const int address = qMax(0, w.address);
            const QByteArray values(2 * count, char('a' + pick(26)));
            const QList<RW_VAR> pieces = piecesOf(w.areaType, address, count, w.station, values);
            int needed = 0;
            for (const RW_VAR &p : pieces)
                needed += lists::plainPlace(reference, p) < 0;
            const bool fits = needed == 0 || reference.size() + needed <= 1024;
            if (fits)
                for (const RW_VAR &p : pieces)
                    plainAdd(reference, p);
            refusedWhole += !fits;
            QString label, text = QString::number(address);
            QByteArray v = values;
            const int result =
                SetRegisterData(label, w.areaType, text, w.station, &v, count, 0, w.ownerId);
            ASSERT_EQ(result, fits ? reference.size() : 0);
        } else if (kind < 85) {
            // An exchange ends good: the head leaves.
            if (reference.isEmpty())
                continue;
            ASSERT_EQ(nextWriteExchange(good).source, 1);
            reference.removeFirst();
        } else if (kind < 88) {
            // A dropped exchange: the head and the purged writes leave.
            if (reference.isEmpty())
                continue;
            const int station = reference.first().station;
            ASSERT_EQ(nextWriteExchange(silent).source, 1);
            QList<RW_VAR> kept;
            for (int i = 1; i < reference.size(); ++i)
                if (info.multiStation != 0 && reference.at(i).station != station)
                    kept.append(reference.at(i));
            reference = kept;
        } else if (kind < 90) {
            // Changes made directly on the list are noticed by the index.
            DriverLock lock(PLC_driver.listMutex);
            if (pick(2) == 0) {
                PLC_driver.writeList.clear();
                reference.clear();
            } else {
                const RW_VAR w = randomWrite();
                PLC_driver.writeList.append(w);
                reference.append(w);
            }
        } else {
            // Mode 1 fills the queue towards its limit, for the whole writes.
            for (int i = 0; i < 200 && reference.size() < 1030; ++i) {
                RW_VAR w = randomWrite();
                reference.append(w);
                AddListWriteVar(&w, 1);
            }
        }
        const QList<RW_VAR> &q = PLC_driver.writeList;
        const int at = firstDifference(q, reference);
        ASSERT_EQ(at, -1) << "after operation " << op << " (kind " << kind << "), sizes "
                          << q.size() << " and " << reference.size() << ": driver "
                          << (at < q.size() ? describe(q.at(at)) : "-") << ", reference "
                          << (at < reference.size() ? describe(reference.at(at)) : "-");
    }
    // Every branch of the rule was taken.
    EXPECT_GT(replaced, 50);
    EXPECT_GT(appendedBehindOverlap, 20);
    EXPECT_GT(refusedWhole, 5);
}

INSTANTIATE_TEST_SUITE_P(Seeds, WriteIndexEquivalence,
                         ::testing::Combine(::testing::Values(0, 1),
                                            ::testing::Values(1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u)));

} // namespace
