// The write queue: coalescing behind the head, the queue limit and mode 1.
#include "controller_model.h"
#include "core/instance/driver_lock.h"
#include "driver_fixture.h"
#include "kit/replies.h"
#include "link/frame_limits.h"
#include "lists/piece_values.h"
#include "lists/queue_limits.h"
#include "lists/write_index.h"
// Screens replace each other's queued writes from two threads.
#include "stress/qt_shared_data_tsan.h"

#include <QtCore/QMap>

#include <algorithm>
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

// The queue changed behind its index's back to one of the same length, the
// way the list is edited, with new nodes at one end or both: the index
// notices and answers for the queue as it now is. Each case gives the queue
// the index knew (after the head H), the queue it becomes, and where the new
// write of range 7:200/2 goes: replaces the entry at `replaced`, or is
// appended (-1).
struct SameLengthCase {
    const char *name;
    void (*change)(QList<RW_VAR> &queue);
    int replaced;
};

void PrintTo(const SameLengthCase &c, std::ostream *os)
{
    *os << c.name;
}

RW_VAR waitingWrite(int area, int address, int count, const char *value)
{
    RW_VAR v = makeVar(area, address, count, 1);
    v.rwFlag = 1;
    v.data = QByteArray(value);
    return v;
}

// The index knew [H, A 7:200/2, B 8:0/1, Z 9:0/1].
const SameLengthCase kSameLengthCases[] = {
    // Every node new: a write of A's range in A's place, and a newer one
    // behind it that overlaps it.
    {"EveryNodeNew",
     [](QList<RW_VAR> &q) {
         q = QList<RW_VAR>{q.at(0), waitingWrite(7, 200, 2, "A2"), q.at(2),
                           waitingWrite(7, 201, 1, "Y")};
     },
     -1},
    // A new last node, appended before the old one goes (so it cannot take
    // the freed node): a newer write that overlaps A behind it.
    {"LastNodeNew",
     [](QList<RW_VAR> &q) {
         q.append(waitingWrite(7, 201, 1, "Y"));
         q.removeAt(3);
     },
     -1},
    // A new head, B gone: A moved one place back, where it is replaced.
    {"FirstNodeNew",
     [](QList<RW_VAR> &q) {
         q.prepend(waitingWrite(9, 100, 1, "G"));
         q.removeAt(3);
     },
     2},
};

class WriteIndexSameLength : public WriteQueue, public ::testing::WithParamInterface<SameLengthCase>
{
};

TEST_P(WriteIndexSameLength, NoticesTheQueueChangedBehindItsBack)
{
    RW_VAR known[] = {waitingWrite(9, 0, 1, "H"), waitingWrite(7, 200, 2, "A"),
                      waitingWrite(8, 0, 1, "B"), waitingWrite(9, 0, 1, "Z")};
    for (RW_VAR &w : known)
        AddListWriteVar(&w, 1);
    QList<RW_VAR> &queue = PLC_driver.writeList;
    ASSERT_EQ(queue.size(), 4);
    {
        DriverLock lock(PLC_driver.listMutex);
        GetParam().change(queue);
    }
    ASSERT_EQ(queue.size(), 4);
    QList<RW_VAR> expected = queue;
    RW_VAR newer = waitingWrite(7, 200, 2, "N");
    if (GetParam().replaced < 0)
        expected.append(newer);
    else
        expected[GetParam().replaced] = newer;

    AddListWriteVar(&newer, 0);
    ASSERT_EQ(queue.size(), expected.size());
    for (int i = 0; i < queue.size(); ++i)
        EXPECT_EQ(queue.at(i).data, expected.at(i).data) << "entry " << i;
}

INSTANTIATE_TEST_SUITE_P(Cases, WriteIndexSameLength, ::testing::ValuesIn(kSameLengthCases),
                         [](const ::testing::TestParamInfo<SameLengthCase> &p) {
                             return std::string(p.param.name);
                         });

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

// CTest names the test by this: what the case is, not its bytes.
void PrintTo(const PlaceCase &c, std::ostream *os)
{
    *os << c.name;
}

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
    setCommFailed(PLC_driver, true);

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

// Screen writes against a plain model of them: the pieces of the part of
// the range inside the area, one a bit or blocks of up to blockSize words,
// each with an array of its own holding the host's bytes from its first
// unit on (piece_values::plain), queued whole or not at all by the plain
// scan of the coalescing rule. Over bit and word areas, both station modes,
// relay and link, pieces appended, replacing waiting ones or appended behind
// a waiting write they overlap, writes refused whole at the queue limit or by
// the link frame, writes cut at the area's end and host arrays shorter or
// longer than the write.
struct ScreenWriteCase {
    const char *name;
    int area, address, count, valueBytes;
};

enum class Waiting { Nothing, SameWrite, Overlapping, FullQueue, RoomButOne, RoomExactly };

class ScreenWritePieces : public DriverTest,
                          public ::testing::WithParamInterface<std::tuple<int, int>>
{
  protected:
    void SetUp() override
    {
        DriverTest::SetUp();
        info.writeMode = 2;
        info.blockSize = 3;
        info.localNode = 4;
        info.stationNo = 2;
        info.multiStation = std::get<0>(GetParam());
        info.relayMode = std::get<1>(GetParam());
    }

    static QString textOf(int area, int address)
    {
        if (area <= 4)
            return QString::number(address / 16) + QString::number(address % 16, 16).toUpper();
        return QString::number(address);
    }

    // The pieces of the write, each with the plain value bytes.
    QList<RW_VAR> plainPieces(const ScreenWriteCase &c, int station, int ownerId,
                              const QByteArray &values) const
    {
        const bool bits = areas::isBitArea(c.area);
        const qint64 end = qMin<qint64>(qint64(c.address) + c.count, areas::areaUnits(c.area));
        // No more words than one frame of the mode states: 127 in a link
        // frame's byte count, 116 in a relay frame's length byte.
        const int size = bits ? 1 : qMin(info.blockSize, info.relayMode != 0 ? 116 : 127);
        QList<RW_VAR> pieces;
        for (qint64 a = c.address; a < end; a += size) {
            RW_VAR p = makeVar(c.area, int(a), int(qMin<qint64>(size, end - a)),
                               info.multiStation != 0 ? station : info.stationNo);
            p.rwFlag = 1;
            p.relayMode = info.relayMode;
            p.nodeId = info.localNode;
            p.ownerKind = 5;
            p.ownerId = ownerId;
            p.label = QStringLiteral("screen");
            p.addrText = textOf(c.area, c.address);
            p.data = piece_values::plain(bits, a - c.address, p.count, values);
            pieces.append(p);
        }
        return pieces;
    }

    // The model's queue after the write; false when it refuses the write.
    bool plainWrite(QList<RW_VAR> &queue, const QList<RW_VAR> &pieces) const
    {
        int needed = 0;
        for (const RW_VAR &p : pieces) {
            if (info.relayMode == 0 && !frame_limits::linkWriteFits(p))
                return false;
            needed += lists::plainPlace(queue, p) < 0;
        }
        if (pieces.isEmpty() || (needed > 0 && queue.size() + needed > lists::kQueueLimit))
            return false;
        for (const RW_VAR &p : pieces) {
            const int position = lists::plainPlace(queue, p);
            if (position >= 0)
                queue[position] = p;
            else
                queue.append(p);
        }
        return true;
    }

    int screenWrite(const ScreenWriteCase &c, int station, int ownerId, QByteArray values)
    {
        QString label = QStringLiteral("screen");
        QString text = textOf(c.area, c.address);
        return SetRegisterData(label, c.area, text, station, &values, c.count, 5, ownerId);
    }

    static bool sameEntry(const RW_VAR &u, const RW_VAR &v)
    {
        return u.ownerKind == v.ownerKind && u.ownerId == v.ownerId && u.rwFlag == v.rwFlag &&
               u.relayMode == v.relayMode && u.nodeId == v.nodeId && u.result == v.result &&
               u.label == v.label && u.addrText == v.addrText && u.areaType == v.areaType &&
               u.address == v.address && u.station == v.station && u.count == v.count &&
               u.aux1 == v.aux1 && u.aux2 == v.aux2 && u.data == v.data;
    }

    static std::string describe(const RW_VAR &v)
    {
        return std::to_string(v.ownerId) + ":" + std::to_string(v.station) + "/" +
               std::to_string(v.areaType) + "/" + std::to_string(v.address) + "+" +
               std::to_string(v.count) + "=" + toHex(v.data);
    }
};

TEST_P(ScreenWritePieces, QueueIsThePlainModelsQueue)
{
    static const ScreenWriteCase cases[] = {
        {"bits", 5, 3, 12, 12},
        {"bits of every value", 0, 16, 256, 256},
        {"bits at the small area's end", 5, 250, 12, 12},
        {"bits at the area's end", 0, 4090, 40, 40},
        {"bits beyond a short array", 5, 10, 20, 5},
        {"bits from a long array", 5, 10, 8, 300},
        {"bits without values", 6, 0, 4, 0},
        {"words", 7, 100, 10, 20},
        {"words at the area's end", 7, 9995, 10, 20},
        {"words at the small area's end", 8, 250, 9, 7},
        {"words without values", 9, 0, 4, 0},
        {"words from a long array", 8, 7, 2, 64},
    };
    static const Waiting waitings[] = {Waiting::Nothing,     Waiting::SameWrite,
                                       Waiting::Overlapping, Waiting::FullQueue,
                                       Waiting::RoomButOne,  Waiting::RoomExactly};
    const std::vector<char> bytes = [] {
        std::vector<char> b(300);
        for (size_t i = 0; i < b.size(); ++i)
            b[i] = char((3 + 167u * i) & 0xFFu);
        return b;
    }();
    int ownerId = 0, queued = 0, refused = 0, replacing = 0;
    for (const ScreenWriteCase &c : cases) {
        for (const Waiting waiting : waitings) {
            SCOPED_TRACE(std::string(c.name) + ", waiting " + std::to_string(int(waiting)));
            emptyWriteListDirectly();
            const int station = 1 + ownerId % 3;
            const QByteArray values(bytes.data(), c.valueBytes);
            QByteArray older = values;
            std::reverse(older.begin(), older.end());
            const int owner = ++ownerId;
            const QList<RW_VAR> pieces = plainPieces(c, station, owner, values);

            // What waits: a head of another area, then the case's waiting writes.
            RW_VAR head = makeVar(9, 200, 1, station);
            head.rwFlag = 1;
            head.data = QByteArray(2, 'h');
            AddListWriteVar(&head, 1);
            if (waiting == Waiting::SameWrite) {
                QList<RW_VAR> model = PLC_driver.writeList;
                const int olderOwner = ++ownerId;
                const bool taken = plainWrite(model, plainPieces(c, station, olderOwner, older));
                ASSERT_EQ(screenWrite(c, station, olderOwner, older) != 0, taken);
            } else if (waiting == Waiting::Overlapping && !pieces.isEmpty()) {
                RW_VAR wider = pieces.first();
                wider.count += 1;
                wider.ownerId = ++ownerId;
                AddListWriteVar(&wider, 1);
            } else if (waiting >= Waiting::FullQueue) {
                const int room = waiting == Waiting::FullQueue    ? 0
                                 : waiting == Waiting::RoomButOne ? int(pieces.size()) - 1
                                                                  : int(pieces.size());
                for (int i = PLC_driver.writeList.size(); i < lists::kQueueLimit - room; ++i) {
                    RW_VAR other = makeVar(7, 5000 + i, 1, station);
                    other.rwFlag = 1;
                    AddListWriteVar(&other, 1);
                }
            }

            QList<RW_VAR> model = PLC_driver.writeList;
            const int before = model.size();
            const bool taken = plainWrite(model, pieces);
            const int result = screenWrite(c, station, owner, values);
            EXPECT_EQ(result, taken ? model.size() : 0);
            const QList<RW_VAR> &q = PLC_driver.writeList;
            ASSERT_EQ(q.size(), model.size());
            for (int i = 0; i < q.size(); ++i)
                ASSERT_TRUE(sameEntry(q.at(i), model.at(i)))
                    << "entry " << i << ": driver " << describe(q.at(i)) << ", model "
                    << describe(model.at(i));
            queued += taken;
            refused += !taken && !pieces.isEmpty();
            replacing += taken && model.size() == before;
        }
    }
    // Every outcome was met: pieces queued, writes refused whole and writes
    // whose pieces all replaced waiting ones.
    EXPECT_GT(queued, 20);
    EXPECT_GT(refused, 15);
    EXPECT_GT(replacing, 5);
}

INSTANTIATE_TEST_SUITE_P(StationModesRelayAndLink, ScreenWritePieces,
                         ::testing::Combine(::testing::Values(0, 1), ::testing::Values(1, 0)));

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
            // The list emptied directly, as the instance's reset does, is
            // noticed by the index; so are the fixture's appends.
            if (pick(2) == 0) {
                emptyWriteListDirectly();
                reference.clear();
            } else {
                const RW_VAR w = randomWrite();
                queueWrite(w);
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

// Long screen writes at word 0 of each word area, as many words as the block
// size: a link piece holds the block size up to what a link frame's byte
// count states (127 words), a relay piece up to what a relay frame's length
// byte states (116 words). A link write is refused whole only when a piece's
// byte address lies beyond what a link frame reaches (area 9 starts at byte
// 0x60, area 7 at 0x80, area 8 at 0). Every value the frames carry is checked
// at the far end: a model controller for link frames, the relay frames'
// own fields for relay frames (relay writes reach past the link's 256 bytes).
struct LongWriteCase {
    int area, blockSize;
    int linkFrames;  // 0: the write is refused
    int relayFrames; // always sent
};

void PrintTo(const LongWriteCase &c, std::ostream *os)
{
    *os << "area " << c.area << " block " << c.blockSize;
}

// clang-format off
const LongWriteCase kLongWrites[] = {
    {7, 116, 1, 1}, {7, 117, 1, 2}, {7, 120, 1, 2}, {7, 127, 1, 2}, {7, 128, 0, 2},
    {8, 116, 1, 1}, {8, 117, 1, 2}, {8, 120, 1, 2}, {8, 127, 1, 2}, {8, 128, 2, 2},
    {9, 116, 1, 1}, {9, 117, 1, 2}, {9, 120, 1, 2}, {9, 127, 1, 2}, {9, 128, 0, 2},
};
// clang-format on

// What reached the far end of the line, word by word, decoded from the
// frames themselves: a link word write "02 w F C A1A0 N1N0 <N hex pairs> 04
// S1S0" by its byte address, a relay write by its fields. (The model
// controller has only the link's 256 bytes; these writes reach beyond.)
class FarEnd
{
  public:
    QByteArray answer(const Protocol &p)
    {
        // Told apart by their bytes, not by the mode the request was made in:
        // a link frame opens with STX and 'w' (or is the one-byte probe), a
        // relay write with its length, at least 22.
        const QByteArray frame = p.frame.left(p.sendLen);
        if (frame.size() > 2 && frame.at(0) == '\x02' && frame.at(1) == 'w')
            takeLink(frame);
        else if (frame.size() >= 22)
            takeRelay(frame);
        return goodReply(p);
    }

    quint16 word(int area, int address) const
    {
        if (relayWrites > 0)
            return relayWords.value(address);
        const int at = areas::byteBase(area) + 2 * address;
        return quint16(linkBytes.value(at) | linkBytes.value(at + 1) << 8);
    }

    int relayWrites = 0;
    int linkWrites = 0;
    int misstated = 0; // frames whose length is not what they state

  private:
    void takeRelay(const QByteArray &f)
    {
        ++relayWrites;
        misstated += quint8(f.at(0)) != f.size();
        const int address = int(field(f, 7, 4));
        const int count = int(field(f, 11, 2));
        misstated += f.size() != 22 + 2 * count;
        for (int i = 0; i < count && 22 + 2 * i < f.size() - 1; ++i)
            relayWords[address + i] =
                quint16(quint8(f.at(21 + 2 * i)) | quint8(f.at(22 + 2 * i)) << 8);
    }

    void takeLink(const QByteArray &f)
    {
        ++linkWrites;
        const int address = hex(f, 4);
        const int bytes = hex(f, 6);
        misstated += f.size() != 11 + 2 * bytes;
        for (int i = 0; i < bytes && 9 + 2 * i < f.size(); ++i)
            linkBytes[address + i] = quint8(hex(f, 8 + 2 * i));
    }

    static int hex(const QByteArray &f, int at) { return f.mid(at, 2).toInt(nullptr, 16); }

    static quint32 field(const QByteArray &f, int at, int bytes)
    {
        quint32 v = 0;
        for (int i = 0; i < bytes; ++i)
            v = v << 8 | quint8(f.at(at + i));
        return v;
    }

    QMap<int, quint16> relayWords;
    QMap<int, quint8> linkBytes;
};

quint16 testWord(int i)
{
    return quint16(0x8000 | (i * 0x0101 + 7));
}

QByteArray testWords(int count)
{
    QByteArray values;
    for (int i = 0; i < count; ++i) {
        values.append(char(testWord(i) & 0xFF));
        values.append(char(testWord(i) >> 8));
    }
    return values;
}

// Screen writes at word 0 of station 5 (in multi-station mode) and their
// way to the far end.
class LongWrites : public DriverTest
{
  protected:
    void setUpModes(int relay, int multi)
    {
        info.relayMode = relay;
        info.multiStation = multi;
        info.writeMode = 2;
        info.localNode = 1;
        info.stationNo = 3;
    }

    int screenWrite(int area, int count)
    {
        QString label = QStringLiteral("screen"), text = QStringLiteral("0");
        QByteArray values = testWords(count);
        return SetRegisterData(label, area, text, 5, &values, count, 2, 1);
    }

    QByteArray image(int area, int count)
    {
        QString text = QStringLiteral("0");
        QByteArray out;
        GetRegisterData(nullptr, area, text, 5, &out, count);
        return out;
    }

    // Sends the whole write queue; false when an exchange did not end good.
    bool sendAll(FarEnd &far)
    {
        while (!PLC_driver.writeList.isEmpty())
            if (runExchange([&far](const Protocol &p) { return far.answer(p); }).code != 1)
                return false;
        return true;
    }
};

class LongScreenWrite : public LongWrites,
                        public ::testing::WithParamInterface<std::tuple<int, int, LongWriteCase>>
{
  protected:
    void SetUp() override
    {
        LongWrites::SetUp();
        setUpModes(std::get<0>(GetParam()), std::get<1>(GetParam()));
    }
};

TEST_P(LongScreenWrite, GoesInTheFewestFramesTheModeCarries)
{
    const bool relay = std::get<0>(GetParam()) != 0;
    const LongWriteCase c = std::get<2>(GetParam());
    info.blockSize = c.blockSize;
    const int frames = relay ? c.relayFrames : c.linkFrames;

    const int queued = screenWrite(c.area, c.blockSize);
    if (frames == 0) {
        EXPECT_EQ(queued, 0) << "a piece lies beyond what a link frame reaches";
        EXPECT_TRUE(PLC_driver.writeList.isEmpty());
        EXPECT_EQ(toHex(image(c.area, c.blockSize)), toHex(QByteArray(2 * c.blockSize, '\0')));
        return;
    }
    ASSERT_EQ(queued, frames);
    FarEnd far;
    ASSERT_TRUE(sendAll(far));
    EXPECT_EQ(relay ? far.relayWrites : far.linkWrites, frames);
    EXPECT_EQ(far.misstated, 0);
    for (int i = 0; i < c.blockSize; ++i)
        ASSERT_EQ(far.word(c.area, i), testWord(i)) << "word " << i;
    EXPECT_EQ(toHex(image(c.area, c.blockSize)), toHex(testWords(c.blockSize)));
}

INSTANTIATE_TEST_SUITE_P(
    ModesAndAreas, LongScreenWrite,
    ::testing::Combine(::testing::Values(0, 1), ::testing::Values(0, 1),
                       ::testing::ValuesIn(kLongWrites)),
    [](const ::testing::TestParamInfo<std::tuple<int, int, LongWriteCase>> &p) {
        const LongWriteCase &c = std::get<2>(p.param);
        return std::string(std::get<0>(p.param) ? "relay" : "link") +
               (std::get<1>(p.param) ? "_multi" : "_single") + "_area" + std::to_string(c.area) +
               "_block" + std::to_string(c.blockSize);
    });

// Writes waiting over a switch of the mode, in both station modes.
class WriteOverModeSwitch : public LongWrites, public ::testing::WithParamInterface<int>
{
  protected:
    void SetUp() override
    {
        LongWrites::SetUp();
        info.blockSize = 127;
    }
};

// A link piece longer than a relay frame carries, still waiting when the
// host switches to relay mode, is cut into relay pieces as its frame is
// built: every value goes out, in frames whose length byte states their
// length, and the write queued behind it follows them.
TEST_P(WriteOverModeSwitch, LinkPieceLongerThanARelayFrameGoesInRelayPieces)
{
    setUpModes(0, GetParam());
    ASSERT_EQ(screenWrite(8, 127), 1);
    QString label = QStringLiteral("after"), text = QStringLiteral("127");
    QByteArray after("\x22\x11", 2);
    ASSERT_EQ(SetRegisterData(label, 8, text, 5, &after, 1, 2, 2), 2);

    info.relayMode = 1;
    FarEnd far;
    ASSERT_TRUE(sendAll(far));
    EXPECT_EQ(far.relayWrites, 3); // 116 words, 11 words, then the write behind
    EXPECT_EQ(far.misstated, 0);
    for (int i = 0; i < 127; ++i)
        ASSERT_EQ(far.word(8, i), testWord(i)) << "word " << i;
    EXPECT_EQ(far.word(8, 127), 0x1122);
    EXPECT_EQ(toHex(image(8, 127)), toHex(testWords(127)));
}

// The other way: relay pieces of 116 and 11 words waiting over a switch to
// link mode are two link frames, each of which carries its piece whole.
TEST_P(WriteOverModeSwitch, RelayPiecesGoInLinkFramesOfTheSameSize)
{
    setUpModes(1, GetParam());
    ASSERT_EQ(screenWrite(8, 127), 2);
    info.relayMode = 0;
    FarEnd far;
    ASSERT_TRUE(sendAll(far));
    EXPECT_EQ(far.linkWrites, 2);
    EXPECT_EQ(far.misstated, 0);
    for (int i = 0; i < 127; ++i)
        ASSERT_EQ(far.word(8, i), testWord(i)) << "word " << i;
}

INSTANTIATE_TEST_SUITE_P(SingleAndMultiStation, WriteOverModeSwitch, ::testing::Values(0, 1));

} // namespace
