// A rebuild of the read list while a cyclic read is under way (probe
// answered, request pending): the exchange's outcome belongs to the request
// it was built for, in both station modes.
#include "driver_fixture.h"
#include "kit/replies.h"

#include <QtCore/QList>

#include <vector>

namespace
{

QByteArray good(const Protocol &p)
{
    return goodReply(p, '5');
}
const Answer nothing = kit::answering(kit::Reply::Nothing);

VAR_ITEM item(int station, int word, int count)
{
    VAR_ITEM v{};
    v.areaType = 7;
    v.station = quint8(station);
    v.addrText = QString::number(word);
    v.label = QStringLiteral("word %1").arg(word);
    v.count = count;
    return v;
}

std::vector<int> readAddresses()
{
    std::vector<int> out;
    for (const RW_VAR &v : qAsConst(PLC_driver.readList))
        out.push_back(v.address);
    return out;
}

std::vector<int> stations(const QList<RW_VAR> &list)
{
    std::vector<int> out;
    for (const RW_VAR &v : list)
        out.push_back(v.station);
    return out;
}

// The read of word 10 on station 5 is chosen first; the rebuild lists words
// 50 and 90 on station 6.
class RebuildTest : public DriverTest, public ::testing::WithParamInterface<bool>
{
  protected:
    void SetUp() override
    {
        DriverTest::SetUp();
        info.multiStation = GetParam() ? 1 : 0;
        info.retryLimit = 0;
        info.localNode = 3;
        first = {item(5, 10, 2)};
        rebuilt = {item(6, 50, 1), item(6, 90, 1)};
    }

    // Station the driver gives a request of the given item station.
    int stationOf(int itemStation) const { return multi() ? itemStation : info.stationNo; }
    bool multi() const { return info.multiStation != 0; }

    void build(std::vector<VAR_ITEM> &items)
    {
        QList<VAR_ITEM *> list;
        for (VAR_ITEM &v : items)
            list.append(&v);
        ReCreatReadVarList(&list);
    }

    // Starts the read of word 10: its probe is answered, its request frame
    // is next.
    void startFirstRead()
    {
        build(first);
        ASSERT_EQ(readAddresses(), std::vector<int>{10});
        ASSERT_EQ(step(good), 1); // the probe
        ASSERT_EQ(PLC_driver.sendQueue.size(), 1);
        ASSERT_EQ(PLC_driver.source, 0);
    }

    // A write and a one-shot read waiting on each station, queued while the
    // read is under way.
    void queueOnStations(int a, int b)
    {
        for (int station : {a, b}) {
            RW_VAR w = makeVar(7, 20 + station, 1, station);
            w.rwFlag = 1;
            w.nodeId = info.localNode;
            w.data = QByteArray(2, '\0');
            queueWrite(w);
            RW_VAR r = makeVar(7, 30 + station, 1, station);
            r.nodeId = info.localNode;
            r.ownerKind = 4;
            r.ownerId = station;
            queueOnce(r);
        }
    }

    // current must describe the read of word 10.
    void expectFirstRequestReported(const RW_VAR *r, int code)
    {
        EXPECT_EQ(r->result, code);
        EXPECT_EQ(r->areaType, 7);
        EXPECT_EQ(r->address, 10);
        EXPECT_EQ(r->count, 2);
        EXPECT_EQ(r->station, stationOf(5));
        EXPECT_EQ(r->label, QStringLiteral("word 10"));
    }

    // After the drop of the read on station 5: in multi-station mode the
    // entries of station `kept` stay, in single-station mode none.
    void expectPurgedAllBut(int kept)
    {
        if (multi()) {
            EXPECT_EQ(stations(PLC_driver.writeList), std::vector<int>{kept});
            EXPECT_EQ(stations(PLC_driver.onceList), std::vector<int>{kept});
        } else {
            EXPECT_TRUE(PLC_driver.writeList.isEmpty());
            EXPECT_TRUE(PLC_driver.onceList.isEmpty());
        }
    }

    RW_VAR *answerRequest(const Answer &reply)
    {
        Protocol *p = ComCommunication();
        EXPECT_NE(p, nullptr);
        EXPECT_EQ(p->var.address, 10) << "the frame of the exchange under way";
        QByteArray bytes = p ? reply(*p) : QByteArray();
        return DataCom(&bytes, bytes.size());
    }

    std::vector<VAR_ITEM> first;
    std::vector<VAR_ITEM> rebuilt;
};

TEST_P(RebuildTest, DropAfterRebuildReportsAndPurgesTheRequestRead)
{
    startFirstRead();
    build(rebuilt);
    queueOnStations(5, 6);
    const RW_VAR *r = answerRequest(nothing);
    expectFirstRequestReported(r, 41);
    expectPurgedAllBut(6);
    // The rebuilt list is left as the rebuild made it: its first entry was
    // never read.
    EXPECT_EQ(readAddresses(), (std::vector<int>{50, 90}));
    ASSERT_NE(ComCommunication(), nullptr);
    EXPECT_EQ(PLC_driver.sendQueue.first().var.address, multi() ? 26 : 50);
}

TEST_P(RebuildTest, DropAfterTheListWasEmptiedPurgesTheRequestReadsStation)
{
    // A write on station 7 finishes first, so current last described it.
    RW_VAR w = makeVar(7, 27, 1, 7);
    w.rwFlag = 1;
    w.nodeId = info.localNode;
    w.data = QByteArray(2, '\0');
    queueWrite(w);
    ASSERT_EQ(runExchange(good).source, 1);
    ASSERT_EQ(PLC_driver.current.address, 27);

    startFirstRead();
    QList<VAR_ITEM *> empty;
    ReCreatReadVarList(&empty);
    ASSERT_TRUE(PLC_driver.readList.isEmpty());
    queueOnStations(5, 7);
    const RW_VAR *r = answerRequest(nothing);
    expectFirstRequestReported(r, 41);
    expectPurgedAllBut(7);
    EXPECT_TRUE(PLC_driver.readList.isEmpty());
}

TEST_P(RebuildTest, GoodReplyAfterRebuildReportsTheRequestReadAndKeepsTheNewList)
{
    startFirstRead();
    build(rebuilt);
    const RW_VAR *r = answerRequest(good);
    expectFirstRequestReported(r, 1);
    // The reply was the one for word 10 and went there.
    QString text = QStringLiteral("10");
    QByteArray values;
    ASSERT_EQ(GetRegisterData(nullptr, 7, text, 5, &values, 1), 1);
    EXPECT_EQ(toHex(values), "55 55");
    // Word 50 was not read: it is still first, and is read next.
    EXPECT_EQ(readAddresses(), (std::vector<int>{50, 90}));
    EXPECT_EQ(runExchange(good).code, 1);
    EXPECT_EQ(PLC_driver.current.address, 50);
    EXPECT_EQ(readAddresses(), (std::vector<int>{90, 50}));
}

// Without a rebuild the list turns as before.
TEST_P(RebuildTest, GoodReplyWithoutRebuildTurnsTheList)
{
    build(rebuilt);
    EXPECT_EQ(runExchange(good).code, 1);
    EXPECT_EQ(PLC_driver.current.address, 50);
    EXPECT_EQ(readAddresses(), (std::vector<int>{90, 50}));
}

INSTANTIATE_TEST_SUITE_P(StationModes, RebuildTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool> &p) {
                             return p.param ? "multiStation" : "singleStation";
                         });

} // namespace
