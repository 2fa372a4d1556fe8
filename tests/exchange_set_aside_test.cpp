// Read-list entries no frame carries, as the host sees them: which exchanges
// go out and in which order, the unbuildable counters per station, cycleDone
// and the list sizes the entry points return, while the host switches
// between link and relay frames, changes the block size, appends entries,
// queues writes and rebuilds the list.
#include "driver_fixture.h"
#include "kit/replies.h"
#include "tarvik_diagnostics.h"

#include <QtCore/QStringList>

#include <functional>
#include <ostream>

namespace
{

// Area 12 has no link frame; a relay frame carries any area.
constexpr int kNoLinkArea = 12;

RW_VAR readAt(int areaType, int address, int station = 1)
{
    RW_VAR v = makeVar(areaType, address, 1, station);
    v.ownerId = -1;
    return v;
}

RW_VAR writeAt(int address)
{
    RW_VAR v = makeVar(7, address, 1);
    v.rwFlag = 1;
    v.ownerKind = 3;
    v.ownerId = 1;
    v.data = QByteArray("\x34\x12", 2);
    return v;
}

quint32 unbuildable(int station)
{
    LINK_STATS s;
    // GetLinkStats is told the size of the caller's structure, so this has to be set before the
    // call.
    s.size = sizeof s;
    GetLinkStats(station, &s);
    return s.unbuildable;
}

// The stations the cases use.
const int kStations[] = {1, 3, 4, 5, 9};

// One call of ComCommunication and, when it chose an exchange, the whole
// exchange answered good: "<source><area>.<address>" or "-" for nothing,
// then cycleDone and the unbuildable counters of kStations.
QString turn(const COM_INFO &info)
{
    QString t;
    Protocol *p = ComCommunication();
    if (!p) {
        t = QStringLiteral("-");
    } else {
        // source indexes the string: 0 gives r for the read list, 1 w for a write, 2 o for a
        // one-shot read. An exchange for area 7, address 10 from the read list prints as r7.10.
        t = QStringLiteral("%1%2.%3")
                .arg(QLatin1Char("rwo"[PLC_driver.source]))
                .arg(p->var.areaType)
                .arg(p->var.address);
        // A link exchange needs two good replies and a relay exchange one. The limit of four ends
        // the loop if an exchange did not finish, so the test fails on its strings instead of
        // hanging.
        for (int frames = 0; frames < 4 && !PLC_driver.sendQueue.isEmpty(); ++frames) {
            QByteArray reply = goodReply(PLC_driver.sendQueue.first());
            DataCom(&reply, reply.size());
        }
    }
    // Read after the exchange has ended, so cycleDone takes in the exchange just printed and the
    // counters take in the entries passed over while choosing it.
    t += QStringLiteral(" c%1 u").arg(info.cycleDone);
    QStringList counts;
    for (int station : kStations)
        counts << QString::number(unbuildable(station));
    return t + counts.join(QLatin1Char(','));
}

struct Case {
    const char *name;
    // Runs the case on a clean driver; returns what the host saw, one
    // entry per step.
    std::function<QStringList(COM_INFO &)> run;
    QStringList expected;
};

void PrintTo(const Case &c, std::ostream *os)
{
    *os << c.name;
}

QStringList turns(COM_INFO &info, int n)
{
    QStringList out;
    for (int i = 0; i < n; ++i)
        out << turn(info);
    return out;
}

class UnbuildableReads : public DriverTest, public ::testing::WithParamInterface<Case>
{
  protected:
    void SetUp() override
    {
        DriverTest::SetUp();
        // The counters would otherwise run on from the case before, and the expected strings count
        // from zero.
        ResetLinkStats();
    }
};

TEST_P(UnbuildableReads, LookToTheHostAsTheyAlwaysHave)
{
    const QStringList seen = GetParam().run(info);
    // Stops here if the lengths differ, since the loop indexes both lists with the same i, and
    // prints the whole run for comparison.
    ASSERT_EQ(seen.size(), GetParam().expected.size())
        << seen.join(QLatin1String("\n")).toStdString();
    for (int i = 0; i < seen.size(); ++i)
        EXPECT_EQ(seen[i].toStdString(), GetParam().expected[i].toStdString()) << "step " << i;
}

QStringList rebuildWith(COM_INFO &info, QList<VAR_ITEM *> items)
{
    return {QStringLiteral("rebuilt %1 c%2").arg(ReCreatReadVarList(&items)).arg(info.cycleDone)};
}

// The number is the size of the whole ring after the append, entries set aside included.
QStringList appended(const RW_VAR &v)
{
    RW_VAR copy = v;
    return {QStringLiteral("appended %1").arg(AddListReadVar(&copy))};
}

// The numbers after u belong to stations 1, 3, 4, 5 and 9. In the first case the first turn passes
// 12.1 (station 9) to reach 7.10, and the second passes 12.2 (station 9) and 12.3 (station 3) to
// reach 7.20, so station 9 stands at 1 and then 2, and station 3 at 1. cycleDone comes with the
// sixth good exchange, one more than the five entries.
const Case kCases[] = {
    {"BetweenBuildableEntries",
     [](COM_INFO &info) {
         queueRead(readAt(kNoLinkArea, 1, 9));
         queueRead(readAt(7, 10));
         queueRead(readAt(kNoLinkArea, 2, 9));
         queueRead(readAt(kNoLinkArea, 3, 3));
         queueRead(readAt(7, 20));
         return turns(info, 8);
     },
     {"r7.10 c0 u0,0,0,0,1", "r7.20 c0 u0,1,0,0,2", "r7.10 c0 u0,1,0,0,3", "r7.20 c0 u0,2,0,0,4",
      "r7.10 c0 u0,2,0,0,5", "r7.20 c1 u0,3,0,0,6", "r7.10 c1 u0,3,0,0,7", "r7.20 c1 u0,4,0,0,8"}},
    {"WithWritesWaiting",
     [](COM_INFO &info) {
         queueRead(readAt(kNoLinkArea, 1, 9));
         queueRead(readAt(kNoLinkArea, 2, 9));
         queueRead(readAt(7, 10));
         queueRead(readAt(kNoLinkArea, 3, 3));
         queueRead(readAt(7, 20));
         // Twelve writes last for two full runs. After five, the read list's turn is used up by
         // one unbuildable entry, which is counted, and the sixth write follows in the same call;
         // the same happens after the tenth. The last two writes then go out, and 7.10 follows
         // without another entry being passed.
         for (int i = 0; i < 12; ++i)
             queueWrite(writeAt(30 + i));
         return turns(info, 18);
     },
     {"w7.30 c0 u0,0,0,0,0", "w7.31 c0 u0,0,0,0,0", "w7.32 c0 u0,0,0,0,0", "w7.33 c0 u0,0,0,0,0",
      "w7.34 c0 u0,0,0,0,0", "w7.35 c1 u0,0,0,0,1", "w7.36 c1 u0,0,0,0,1", "w7.37 c1 u0,0,0,0,1",
      "w7.38 c1 u0,0,0,0,1", "w7.39 c1 u0,0,0,0,1", "w7.40 c1 u0,0,0,0,2", "w7.41 c1 u0,0,0,0,2",
      "r7.10 c1 u0,0,0,0,2", "r7.20 c1 u0,1,0,0,2", "r7.10 c1 u0,1,0,0,4", "r7.20 c1 u0,2,0,0,4",
      "r7.10 c1 u0,2,0,0,6", "r7.20 c1 u0,3,0,0,6"}},
    {"WithOneShotReadsWaiting",
     [](COM_INFO &info) {
         queueRead(readAt(kNoLinkArea, 1, 9));
         queueRead(readAt(kNoLinkArea, 2, 4));
         queueRead(readAt(7, 10));
         // Seven blocks with seven owners run like writes: after five, entry 12.1 takes the read
         // list's turn and is counted, then the last two blocks go out before 12.2 is passed and
         // 7.10 is read.
         for (int i = 0; i < 7; ++i) {
             RW_VAR once = readAt(7, 50 + i);
             once.ownerKind = 4;
             once.ownerId = i;
             queueOnce(once);
         }
         return turns(info, 12);
     },
     {"o7.50 c0 u0,0,0,0,0", "o7.51 c0 u0,0,0,0,0", "o7.52 c0 u0,0,0,0,0", "o7.53 c1 u0,0,0,0,0",
      "o7.54 c1 u0,0,0,0,0", "o7.55 c1 u0,0,0,0,1", "o7.56 c1 u0,0,0,0,1", "r7.10 c1 u0,0,1,0,1",
      "r7.10 c1 u0,0,2,0,2", "r7.10 c1 u0,0,3,0,3", "r7.10 c1 u0,0,4,0,4", "r7.10 c1 u0,0,5,0,5"}},
    {"LinkToRelayAndBack",
     [](COM_INFO &info) {
         queueRead(readAt(kNoLinkArea, 1, 9));
         queueRead(readAt(7, 10));
         queueRead(readAt(kNoLinkArea, 2, 3));
         QStringList out = turns(info, 4);
         // Relay frames carry area 12, so 12.2 and 12.1 are now exchanged and the counters stand
         // still until link frames return.
         info.relayMode = 1;
         out << turns(info, 5);
         info.relayMode = 0;
         return out << turns(info, 4);
     },
     {"r7.10 c0 u0,0,0,0,1", "r7.10 c0 u0,1,0,0,2", "r7.10 c0 u0,2,0,0,3", "r7.10 c1 u0,3,0,0,4",
      "r12.2 c1 u0,3,0,0,4", "r12.1 c1 u0,3,0,0,4", "r7.10 c1 u0,3,0,0,4", "r12.2 c1 u0,3,0,0,4",
      "r12.1 c1 u0,3,0,0,4", "r7.10 c1 u0,3,0,0,4", "r7.10 c1 u0,4,0,0,5", "r7.10 c1 u0,5,0,0,6",
      "r7.10 c1 u0,6,0,0,7"}},
    {"RelaySwitchWhileWritesWait",
     [](COM_INFO &info) {
         queueRead(readAt(kNoLinkArea, 1, 9));
         queueRead(readAt(kNoLinkArea, 2, 3));
         queueRead(readAt(7, 10));
         queueRead(readAt(kNoLinkArea, 3, 4));
         for (int i = 0; i < 9; ++i)
             queueWrite(writeAt(30 + i));
         // These seven turns send seven of the nine writes and pass 12.1 on the way, which moves
         // to the end of the ring. The relay turns then send the last two writes and read 12.2,
         // 7.10, 12.3 and 12.1 in that order.
         QStringList out = turns(info, 7);
         info.relayMode = 1;
         out << turns(info, 6);
         info.relayMode = 0;
         return out << turns(info, 6);
     },
     {"w7.30 c0 u0,0,0,0,0", "w7.31 c0 u0,0,0,0,0", "w7.32 c0 u0,0,0,0,0", "w7.33 c0 u0,0,0,0,0",
      "w7.34 c1 u0,0,0,0,0", "w7.35 c1 u0,0,0,0,1", "w7.36 c1 u0,0,0,0,1", "w7.37 c1 u0,0,0,0,1",
      "w7.38 c1 u0,0,0,0,1", "r12.2 c1 u0,0,0,0,1", "r7.10 c1 u0,0,0,0,1", "r12.3 c1 u0,0,0,0,1",
      "r12.1 c1 u0,0,0,0,1", "r7.10 c1 u0,1,0,0,1", "r7.10 c1 u0,2,1,0,2", "r7.10 c1 u0,3,2,0,3",
      "r7.10 c1 u0,4,3,0,4", "r7.10 c1 u0,5,4,0,5", "r7.10 c1 u0,6,5,0,6"}},
    {"NothingButUnbuildable",
     [](COM_INFO &info) {
         queueRead(readAt(kNoLinkArea, 1, 3));
         queueRead(readAt(kNoLinkArea, 2, 4));
         queueRead(readAt(kNoLinkArea, 3, 5));
         // A call that finds nothing makes one choice more than the list has entries: four for
         // three entries, so the counters 2,1,1 after the first call sum to 4 and 3,3,2 after the
         // second to 8. After 16 choices the entry of station 4 is at the head, and the appended
         // 7.10 goes behind all three.
         QStringList out = turns(info, 4);
         out << appended(readAt(7, 10));
         out << turns(info, 3);
         info.relayMode = 1;
         return out << turns(info, 5);
     },
     {"- c0 u0,2,1,1,0", "- c0 u0,3,3,2,0", "- c0 u0,4,4,4,0", "- c0 u0,6,5,5,0", "appended 4",
      "r7.10 c0 u0,7,6,6,0", "r7.10 c0 u0,8,7,7,0", "r7.10 c0 u0,9,8,8,0", "r12.2 c0 u0,9,8,8,0",
      "r12.3 c1 u0,9,8,8,0", "r12.1 c1 u0,9,8,8,0", "r7.10 c1 u0,9,8,8,0", "r12.2 c1 u0,9,8,8,0"}},
    {"BlockSizeChanges",
     [](COM_INFO &info) {
         queueRead(readAt(kNoLinkArea, 1, 9));
         queueRead(readAt(7, 10));
         queueRead(readAt(kNoLinkArea, 2, 3));
         QStringList out = turns(info, 2);
         // No block size makes area 12 buildable in a link frame, so each turn passes one more
         // such entry, as it did before the change.
         info.blockSize = 8;
         out << turns(info, 3);
         info.blockSize = 64;
         return out << turns(info, 2);
     },
     {"r7.10 c0 u0,0,0,0,1", "r7.10 c0 u0,1,0,0,2", "r7.10 c0 u0,2,0,0,3", "r7.10 c1 u0,3,0,0,4",
      "r7.10 c1 u0,4,0,0,5", "r7.10 c1 u0,5,0,0,6", "r7.10 c1 u0,6,0,0,7"}},
    {"AppendsWhileWritesWait",
     [](COM_INFO &info) {
         queueRead(readAt(kNoLinkArea, 1, 9));
         queueRead(readAt(kNoLinkArea, 2, 9));
         queueRead(readAt(kNoLinkArea, 3, 9));
         queueRead(readAt(7, 10));
         for (int i = 0; i < 8; ++i)
             queueWrite(writeAt(30 + i));
         // Entry 12.1 has been passed once by now and stands at the end of the ring. The appended
         // 7.40 and 12.4 have to go behind it, which the later counts show: 7.40 is reached after
         // passing 12.1 alone, from 3 to 4 for station 9.
         QStringList out = turns(info, 6);
         out << appended(readAt(7, 40));
         out << appended(readAt(kNoLinkArea, 4, 5));
         out << turns(info, 8);
         out << appended(readAt(kNoLinkArea, 5, 4));
         return out << turns(info, 6);
     },
     {"w7.30 c0 u0,0,0,0,0",  "w7.31 c0 u0,0,0,0,0",  "w7.32 c0 u0,0,0,0,0",
      "w7.33 c0 u0,0,0,0,0",  "w7.34 c1 u0,0,0,0,0",  "w7.35 c1 u0,0,0,0,1",
      "appended 5",           "appended 6",           "w7.36 c1 u0,0,0,0,1",
      "w7.37 c1 u0,0,0,0,1",  "r7.10 c1 u0,0,0,0,3",  "r7.40 c1 u0,0,0,0,4",
      "r7.10 c1 u0,0,0,1,6",  "r7.40 c1 u0,0,0,1,7",  "r7.10 c1 u0,0,0,2,9",
      "r7.40 c1 u0,0,0,2,10", "appended 7",           "r7.10 c1 u0,0,0,3,12",
      "r7.40 c1 u0,0,0,3,13", "r7.10 c1 u0,0,1,4,15", "r7.40 c1 u0,0,1,4,16",
      "r7.10 c1 u0,0,2,5,18", "r7.40 c1 u0,0,2,5,19"}},
    {"AppendsDuringAnExchange",
     [](COM_INFO &info) {
         queueRead(readAt(kNoLinkArea, 1, 9));
         queueRead(readAt(7, 10));
         QStringList out = turns(info, 1);
         // Starts the exchange for 7.10 and leaves it open, so both appends happen while its
         // frames are queued. The next turn finishes this exchange instead of choosing another;
         // 7.40 and 12.2 are met before 7.10 comes round again.
         Protocol *p = ComCommunication();
         out << QString::number(p ? p->var.address : -1);
         out << appended(readAt(7, 40));
         out << appended(readAt(kNoLinkArea, 2, 3));
         out << turns(info, 5);
         return out;
     },
     {"r7.10 c0 u0,0,0,0,1", "10", "appended 3", "appended 4", "r7.10 c0 u0,0,0,0,2",
      "r7.40 c0 u0,0,0,0,3", "r7.10 c0 u0,1,0,0,3", "r7.40 c1 u0,1,0,0,4", "r7.10 c1 u0,2,0,0,4"}},
    {"RebuildsClearWhatWasSetAside",
     [](COM_INFO &info) {
         queueRead(readAt(kNoLinkArea, 1, 9));
         queueRead(readAt(7, 10));
         queueRead(readAt(kNoLinkArea, 2, 9));
         QStringList out = turns(info, 3);
         // Static, so the pointers in the item lists stay valid after the lambda returns. Because
         // the values survive too, a is cleared first on each run.
         static VAR_ITEM a, b, c;
         a = VAR_ITEM{};
         a.areaType = 7;
         a.station = 1;
         a.addrText = QStringLiteral("0");
         a.count = 2;
         b = a;
         b.addrText = QStringLiteral("40");
         c = a;
         c.areaType = kNoLinkArea;
         c.station = 4;
         c.addrText = QStringLiteral("6");
         out << rebuildWith(info, {&a, &b});
         out << turns(info, 4);
         // Set before the rebuild that has an item for station 4; the area 12 entry is then
         // counted under that station. Station 9's count stays at 5, since a rebuild removes its
         // entries but does not reset the counters.
         info.multiStation = 1;
         out << rebuildWith(info, {&a, &c, &b});
         out << turns(info, 5);
         // An empty list counts as a cycle already done: the rebuild returns 0 with cycleDone at
         // 1, where the two before it left 0.
         out << rebuildWith(info, {});
         out << turns(info, 2);
         return out;
     },
     {"r7.10 c0 u0,0,0,0,1", "r7.10 c0 u0,0,0,0,3", "r7.10 c0 u0,0,0,0,5", "rebuilt 2 c0",
      "r7.0 c0 u0,0,0,0,5", "r7.40 c0 u0,0,0,0,5", "r7.0 c1 u0,0,0,0,5", "r7.40 c1 u0,0,0,0,5",
      "rebuilt 3 c0", "r7.0 c0 u0,0,0,0,5", "r7.40 c0 u0,0,1,0,5", "r7.0 c0 u0,0,1,0,5",
      "r7.40 c1 u0,0,2,0,5", "r7.0 c1 u0,0,2,0,5", "rebuilt 0 c1", "- c1 u0,0,2,0,5",
      "- c1 u0,0,2,0,5"}},
};

INSTANTIATE_TEST_SUITE_P(Scheduler, UnbuildableReads, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case> &p) {
                             return std::string(p.param.name);
                         });

// Where the entries are after each step: "<in readList>+<set aside>" and
// the addresses of the whole ring from its head.
QString where()
{
    QStringList ring;
    for (const RW_VAR &v : readListInRingOrder())
        ring << QString::number(v.address);
    return QStringLiteral("%1+%2 %3")
        .arg(PLC_driver.readList.size())
        .arg(PLC_driver.readAside.count)
        .arg(ring.join(QLatin1Char(',')));
}

struct Held {
    const char *name;
    std::function<QStringList(COM_INFO &)> run;
    QStringList expected;
};

void PrintTo(const Held &c, std::ostream *os)
{
    *os << c.name;
}

// One exchange, then where the entries are.
QString served(COM_INFO &info)
{
    const QString exchange = turn(info).section(QLatin1Char(' '), 0, 0);
    return exchange + QLatin1Char(' ') + where();
}

class SetAside : public DriverTest, public ::testing::WithParamInterface<Held>
{
};

TEST_P(SetAside, FollowsTheSettingsAndTheList)
{
    // The ring starts as 1, 2, 3, 4, and of these a link frame can carry just address 2. The
    // expected strings of the cases rely on this start.
    queueRead(readAt(kNoLinkArea, 1));
    queueRead(readAt(7, 2));
    queueRead(readAt(kNoLinkArea, 3));
    queueRead(readAt(kNoLinkArea, 4));
    const QStringList seen = GetParam().run(info);
    ASSERT_EQ(seen.size(), GetParam().expected.size())
        << seen.join(QLatin1String("\n")).toStdString();
    for (int i = 0; i < seen.size(); ++i)
        EXPECT_EQ(seen[i].toStdString(), GetParam().expected[i].toStdString()) << "step " << i;
}

const Held kHeld[] = {
    // Area 12 has no link frame but a relay frame: the entries leave
    // readList, come back at the first relay call and leave again.
    {"LinkToRelayAndBack",
     [](COM_INFO &info) {
         // The first turn passes 1 and serves 2, leaving 3,4,1,2 with 1 set aside. The second
         // passes 3 and 4 as well, so readList is down to one entry while the ring keeps its
         // order. Braces evaluate the two calls from left to right, which the expected steps need.
         QStringList out{served(info), served(info)};
         info.relayMode = 1;
         out << served(info) << served(info) << served(info) << served(info);
         info.relayMode = 0;
         return out << served(info) << served(info);
     },
     {"r7.2 3+1 3,4,1,2", "r7.2 1+3 3,4,1,2", "r12.3 4+0 4,1,2,3", "r12.4 4+0 1,2,3,4",
      "r12.1 4+0 2,3,4,1", "r7.2 4+0 3,4,1,2", "r7.2 1+3 3,4,1,2", "r7.2 1+3 3,4,1,2"}},
    // Another block size puts the entries back to be judged again; no frame
    // carries them at any block size, so the same call sets them aside again.
    {"BlockSizeChanges",
     [](COM_INFO &info) {
         QStringList out{served(info)};
         info.blockSize = 4;
         out << served(info);
         // Read before the block size changes again; the key follows the block size the entries
         // were last judged with, so it goes from 4 to 200 with the next turn.
         const int key = PLC_driver.readAside.blockSizeKey;
         info.blockSize = 200;
         return out << served(info) << QString::number(key)
                    << QString::number(PLC_driver.readAside.blockSizeKey);
     },
     {"r7.2 3+1 3,4,1,2", "r7.2 1+3 3,4,1,2", "r7.2 1+3 3,4,1,2", "4", "200"}},
    // A rebuild replaces the whole list: nothing of the old one stays aside.
    {"ARebuildClearsTheSetAside",
     [](COM_INFO &info) {
         QStringList out{served(info)};
         static VAR_ITEM item;
         item = VAR_ITEM{};
         item.areaType = 7;
         item.station = 1;
         item.addrText = QStringLiteral("9");
         item.count = 1;
         QList<VAR_ITEM *> items{&item};
         out << QString::number(ReCreatReadVarList(&items)) << where();
         return out << served(info);
     },
     {"r7.2 3+1 3,4,1,2", "1", "1+0 9", "r7.9 1+0 9"}},
    // Entries appended behind set-aside ones keep their places in the ring,
    // and the read list still completes its cycle: one more good exchange
    // than it has entries, the set-aside ones included.
    {"TheCycleStillCompletes",
     [](COM_INFO &info) {
         QStringList out{served(info)};
         RW_VAR more = readAt(7, 5);
         out << QString::number(AddListReadVar(&more));
         more = readAt(kNoLinkArea, 6);
         out << QString::number(AddListReadVar(&more)) << where();
         // Cleared together with cyclePos so that the seven turns count from the start: six
         // entries, four of them set aside by the third turn, need 6 + 1 exchanges, although just
         // 7.2 and 7.5 are sent. Counting readList alone would end the cycle too early.
         info.cycleDone = 0;
         givenCyclePos(0);
         for (int i = 0; i < 7; ++i) {
             const QString step = served(info);
             out << step + QStringLiteral(" c%1").arg(info.cycleDone);
         }
         return out;
     },
     {"r7.2 3+1 3,4,1,2", "5", "6", "5+1 3,4,1,2,5,6", "r7.2 3+3 5,6,3,4,1,2 c0",
      "r7.5 3+3 6,3,4,1,2,5 c0", "r7.2 2+4 5,6,3,4,1,2 c0", "r7.5 2+4 6,3,4,1,2,5 c0",
      "r7.2 2+4 5,6,3,4,1,2 c0", "r7.5 2+4 6,3,4,1,2,5 c0", "r7.2 2+4 5,6,3,4,1,2 c1"}},
};

INSTANTIATE_TEST_SUITE_P(Scheduler, SetAside, ::testing::ValuesIn(kHeld),
                         [](const ::testing::TestParamInfo<Held> &p) {
                             return std::string(p.param.name);
                         });

} // namespace
