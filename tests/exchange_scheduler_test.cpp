// Choice of the next exchange: priorities, run counters, unbuildable requests.
#include "driver_fixture.h"
#include "kit/replies.h"

#include <QtCore/QVector>

namespace
{

struct CallbackLog {
    struct Call {
        int tag, kind, id, status;
    };
    QVector<Call> calls;
};
// Global because the callback gets four ints and nothing that leads to the fixture; SetUp clears
// it so that the counts start from zero.
CallbackLog gLog;
void recordCallback(int tag, int kind, int id, int status)
{
    gLog.calls.append({tag, kind, id, status});
}

class SchedulerTest : public DriverTest
{
  protected:
    void SetUp() override
    {
        DriverTest::SetUp();
        gLog.calls.clear();
        RegistCallBackFuncIntf(recordCallback, 0);
    }

    static RW_VAR write(int address, int kind = 3, int id = 1)
    {
        RW_VAR v = makeVar(7, address, 1);
        v.rwFlag = 1;
        v.ownerKind = kind;
        v.ownerId = id;
        v.data = QByteArray("\x34\x12", 2);
        return v;
    }

    static RW_VAR read(int address, int kind = 0, int id = -1)
    {
        RW_VAR v = makeVar(7, address, 1);
        v.ownerKind = kind;
        v.ownerId = id;
        return v;
    }

    // Sources of the next n exchanges, every reply good.
    static QVector<int> sources(int n)
    {
        QVector<int> out;
        // Runs complete exchanges, since a new source is chosen once the send queue is empty. The
        // sources are 1 for writes, 2 for one-shot reads and 0 for the read list.
        for (int i = 0; i < n; ++i)
            out.append(runExchange([](const Protocol &p) { return goodReply(p); }).source);
        return out;
    }
};

// Both run counters are planted so that their reset shows. source keeps its last value, 7 here, so
// it cannot be used to tell that nothing was chosen.
TEST_F(SchedulerTest, NothingToSend)
{
    givenSource(7);
    givenWriteRun(3);
    givenOnceRun(2);
    info.cycleDone = 0;
    EXPECT_EQ(ComCommunication(), nullptr);
    EXPECT_EQ(info.cycleDone, 1);
    EXPECT_EQ(PLC_driver.writeRun, 0);
    EXPECT_EQ(PLC_driver.onceRun, 0);
    EXPECT_EQ(PLC_driver.source, 7);
}

TEST_F(SchedulerTest, NothingBeforeSetComInfo)
{
    queueRead(read(1));
    SetComInfo(nullptr);
    EXPECT_EQ(ComCommunication(), nullptr);
    EXPECT_TRUE(PLC_driver.sendQueue.isEmpty());
}

// A run of five writes lets the one-shot queue in, and when that is empty the read list gets one
// exchange; the write run then starts again. Seven writes therefore go as five, a pause for 2 and
// 0, then the remaining two, after which the read list has the line to itself.
TEST_F(SchedulerTest, FiveWritesThenOneShotThenCyclic)
{
    for (int i = 0; i < 7; ++i)
        queueWrite(write(i));
    queueOnce(read(50, 4, 9));
    for (int i = 0; i < 3; ++i)
        queueRead(read(40 + i));
    const QVector<int> expected{1, 1, 1, 1, 1, 2, 0, 1, 1, 0, 0, 0, 0, 0};
    EXPECT_EQ(sources(expected.size()), expected);
}

// After five writes the turn passes to the other sources even when they are empty. The call then
// returns nullptr with seven writes still waiting, and clears the run, so the next call sends the
// sixth.
TEST_F(SchedulerTest, EmptyReadListPausesAfterTheRuns)
{
    for (int i = 0; i < 12; ++i)
        queueWrite(write(i));
    EXPECT_EQ(sources(5), QVector<int>(5, 1));
    EXPECT_EQ(PLC_driver.writeRun, 5);
    EXPECT_EQ(ComCommunication(), nullptr);
    EXPECT_EQ(PLC_driver.writeRun, 0);
    EXPECT_EQ(info.cycleDone, 1);
    EXPECT_EQ(sources(1), QVector<int>{1});
}

TEST_F(SchedulerTest, ExchangeInProgressIsReturnedAgain)
{
    queueRead(read(1));
    queueWrite(write(2));
    Protocol *first = ComCommunication();
    ASSERT_NE(first, nullptr);
    const int writeRun = PLC_driver.writeRun;
    EXPECT_EQ(ComCommunication(), first);
    EXPECT_EQ(PLC_driver.writeRun, writeRun);
    // The chosen write stays in writeList until its exchange ends; the probe and the request wait
    // in sendQueue.
    EXPECT_EQ(PLC_driver.writeList.size(), 1);
    EXPECT_EQ(PLC_driver.sendQueue.size(), 2);
}

TEST_F(SchedulerTest, FormatIsChosenPerExchange)
{
    queueRead(read(1));
    Protocol *p = ComCommunication();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->frame, QByteArray(1, '\x05'));
    info.relayMode = 1; // an exchange in progress is not rebuilt
    EXPECT_EQ(ComCommunication()->frame, QByteArray(1, '\x05'));
    QByteArray ack(1, '\x06');
    DataCom(&ack, 1);
    EXPECT_EQ(ComCommunication()->sendLen, 11);
    QByteArray reply = goodReply(*ComCommunication());
    DataCom(&reply, reply.size());
    p = ComCommunication(); // the next one is a relay frame
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->sendLen, 22);
    EXPECT_EQ(PLC_driver.sendQueue.size(), 1);
}

TEST_F(SchedulerTest, UnbuildableWriteLeavesTheQueue)
{
    RW_VAR bad = write(1);
    bad.areaType = 12;
    queueWrite(bad);
    queueWrite(write(2));
    Protocol *p = ComCommunication();
    ASSERT_NE(p, nullptr); // chosen again in the same call
    EXPECT_EQ(PLC_driver.writeList.size(), 1);
    EXPECT_EQ(PLC_driver.writeList.first().address, 2);
    EXPECT_EQ(PLC_driver.sendQueue.first().var.address, 2);
    EXPECT_EQ(PLC_driver.writeRun, 2); // both choices count towards the run
}

// Each failed choice counts, so after five of the six blocks the read list takes over in the same
// call. That clears onceRun, leaves the sixth block queued and has given five callbacks, one per
// owner removed.
TEST_F(SchedulerTest, UnbuildableOneShotChoicesCountTowardsTheRun)
{
    for (int i = 0; i < 6; ++i) {
        RW_VAR bad = read(i, 5, i); // six owners, each with one unbuildable block
        bad.areaType = 10;
        queueOnce(bad);
    }
    queueRead(read(3));
    Protocol *p = ComCommunication();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(PLC_driver.source, 0); // after five one-shot choices the read list's turn
    EXPECT_EQ(PLC_driver.onceRun, 0);
    EXPECT_EQ(PLC_driver.onceList.size(), 1);
    EXPECT_EQ(gLog.calls.size(), 5);
}

TEST_F(SchedulerTest, UnexpressibleLinkWriteLeavesTheQueue)
{
    // Word 200 is byte 400, and 128 + 400 = 528 cannot be expressed in the link write's address.
    // The write is discarded instead of being tried again at each call.
    queueWrite(write(200)); // byte address 0x80 + 400
    EXPECT_EQ(ComCommunication(), nullptr);
    EXPECT_TRUE(PLC_driver.writeList.isEmpty());
    EXPECT_TRUE(PLC_driver.sendQueue.isEmpty());
}

TEST_F(SchedulerTest, UnbuildableOneShotTakesItsOwnerAlongAndReportsFailure)
{
    info.callbackTag = 77;
    RW_VAR bad = read(1, 5, 8);
    bad.areaType = 10;
    queueOnce(bad);
    queueOnce(read(2, 5, 8));
    // Same id 8 but kind 6: an owner is the pair of both numbers, so this block is not swept out
    // with those of (5, 8).
    queueOnce(read(3, 6, 8));
    Protocol *p = ComCommunication();
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(PLC_driver.onceList.size(), 1);
    EXPECT_EQ(PLC_driver.onceList.first().ownerKind, 6);
    EXPECT_EQ(p->var.ownerKind, 6);
    ASSERT_EQ(gLog.calls.size(), 1);
    EXPECT_EQ(gLog.calls[0].tag, 77);
    EXPECT_EQ(gLog.calls[0].kind, 5);
    EXPECT_EQ(gLog.calls[0].id, 8);
    EXPECT_EQ(gLog.calls[0].status, 2);
}

// Whether to report depends on the blocks removed, not just on the one that could not be built:
// the local block goes as well, so the owner hears status 2 once.
TEST_F(SchedulerTest, LocalBlocksBehindAnotherNodesUnbuildableBlockAreReported)
{
    info.localNode = 1;
    RW_VAR bad = read(1, 5, 8);
    bad.areaType = 10;
    bad.nodeId = 2; // another node's block heads the owner's blocks
    RW_VAR local = read(2, 5, 8);
    local.nodeId = 1;
    queueOnce(bad);
    queueOnce(local);
    EXPECT_EQ(ComCommunication(), nullptr);
    EXPECT_TRUE(PLC_driver.onceList.isEmpty());
    ASSERT_EQ(gLog.calls.size(), 1);
    EXPECT_EQ(gLog.calls[0].kind, 5);
    EXPECT_EQ(gLog.calls[0].status, 2);
}

TEST_F(SchedulerTest, AnotherNodesUnbuildableBlockAloneIsNotReported)
{
    info.localNode = 1;
    RW_VAR bad = read(1, 5, 8);
    bad.areaType = 10;
    bad.nodeId = 2;
    queueOnce(bad);
    EXPECT_EQ(ComCommunication(), nullptr);
    EXPECT_TRUE(PLC_driver.onceList.isEmpty());
    EXPECT_TRUE(gLog.calls.isEmpty());
}

TEST_F(SchedulerTest, UnbuildableCyclicReadMovesToTheEnd)
{
    RW_VAR bad = read(1);
    bad.areaType = -1;
    queueRead(bad);
    queueRead(read(2));
    Protocol *p = ComCommunication();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->var.address, 2);
    const QList<RW_VAR> ring = readListInRingOrder();
    ASSERT_EQ(ring.size(), 2);
    EXPECT_EQ(ring[0].address, 2);
    EXPECT_EQ(ring[1].areaType, -1);
}

// Unbuildable entries go back to the end of the ring, so the search has to stop by itself or it
// would circle for ever. The entries are kept, since a change of settings can make them buildable.
TEST_F(SchedulerTest, NothingButUnbuildableRequestsEndsTheCall)
{
    for (int i = 0; i < 3; ++i) {
        RW_VAR bad = read(i);
        bad.areaType = 11;
        queueRead(bad);
    }
    EXPECT_EQ(ComCommunication(), nullptr);
    EXPECT_EQ(readListInRingOrder().size(), 3);
    EXPECT_TRUE(PLC_driver.sendQueue.isEmpty());
}

} // namespace
