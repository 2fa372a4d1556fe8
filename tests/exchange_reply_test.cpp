// Reply processing: result codes, retries, drops, the one-shot callback, the
// purge after a drop and the cycle count.
#include "driver_fixture.h"
#include "kit/replies.h"

#include <QtCore/QVector>

#include <climits>
#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace
{

// Holds the arguments of one callback in the order the driver passes them, so an expected call can
// be written as {tag, kind, id, status}. In these tests status 1 goes with a completed one-shot
// read and 2 with a dropped or purged one.
struct Call {
    int tag, kind, id, status;
    bool operator==(const Call &o) const
    {
        return tag == o.tag && kind == o.kind && id == o.id && status == o.status;
    }
};
QVector<Call> gCalls;
void recordCallback(int tag, int kind, int id, int status)
{
    gCalls.append({tag, kind, id, status});
}

const Answer good = kit::answering(kit::Reply::Good);
const Answer nothing = kit::answering(kit::Reply::Nothing);

class ReplyTest : public DriverTest
{
  protected:
    void SetUp() override
    {
        DriverTest::SetUp();
        gCalls.clear();
        RegistCallBackFuncIntf(recordCallback, 0);
        info.localNode = 3;
    }

    RW_VAR writeRequest(int address, int kind = 2, int id = 1)
    {
        RW_VAR v = request(7, address, 1, kind, id);
        v.rwFlag = 1;
        // The length is passed because the second byte is zero; without it the array would end
        // after the first byte and hold half a word.
        v.data = QByteArray("\x01\x00", 2);
        return v;
    }

    // Answers the probe, then gives `reply` to the request frame.
    int answerRequest(const QByteArray &reply)
    {
        if (PLC_driver.sendQueue.isEmpty() && !ComCommunication())
            return -1;
        if (info.frameIndex == 0 && info.frameTotal == 2) {
            QByteArray ack(1, '\x06');
            ComCommunication();
            EXPECT_EQ(DataCom(&ack, 1)->result, 1);
        }
        ComCommunication();
        QByteArray r = reply;
        return DataCom(&r, r.size())->result;
    }
};

TEST_F(ReplyTest, EmptyQueueReturnsGood)
{
    RW_VAR current;
    current.address = 41;
    // Address 41 marks the planted record. With nothing queued DataCom returns a pointer to this
    // same record, with result 1 and the address as planted.
    givenCurrent(current);
    RW_VAR *r = DataCom(nullptr, 0);
    EXPECT_EQ(r, &PLC_driver.current);
    EXPECT_EQ(r->result, 1);
    EXPECT_EQ(r->address, 41);
    SetComInfo(nullptr);
    EXPECT_EQ(DataCom(nullptr, 0)->result, 1);
}

TEST_F(ReplyTest, ProbeAnswered)
{
    queueRead(request(7, 10, 8));
    ASSERT_NE(ComCommunication(), nullptr);
    // A single byte 0x06 is the whole answer to the probe. It takes the probe off the queue, so
    // two frames become one, while the read itself is still unanswered.
    QByteArray ack(1, '\x06');
    RW_VAR *r = DataCom(&ack, 1);
    EXPECT_EQ(r->result, 1);
    EXPECT_EQ(PLC_driver.sendQueue.size(), 1);
    EXPECT_EQ(info.frameIndex, 1);
    EXPECT_EQ(PLC_driver.readList.size(), 1);
    EXPECT_EQ(ComCommunication()->sendLen, 11);
}

TEST_F(ReplyTest, CyclicWordReadIsStoredAndTheListTurns)
{
    queueRead(request(7, 10, 2));
    queueRead(request(7, 40, 1));
    ASSERT_NE(ComCommunication(), nullptr);
    QByteArray ack(1, '\x06');
    DataCom(&ack, 1);
    // After 0x06 and '0' come the characters 3412 and 7856, each word with its low byte first: 34
    // 12 is stored as 0x1234 at word 10 and 78 56 as 0x5678 at word 11.
    QByteArray reply = hexBytes("06 30 33 34 31 32 37 38 35 36 04");
    reply.append(sumChars(reply, 2, reply.size() - 1));
    ComCommunication();
    RW_VAR *r = DataCom(&reply, reply.size());
    EXPECT_EQ(r->result, 1);
    EXPECT_EQ(r->address, 10);
    EXPECT_TRUE(r->data.isEmpty());
    EXPECT_EQ(PLC_driver.wordArea7[10], 0x1234);
    EXPECT_EQ(PLC_driver.wordArea7[11], 0x5678);
    // The answered entry moves from the front to the back, so address 40 is next, and the good
    // exchange counts as one step of the cycle.
    EXPECT_EQ(PLC_driver.readList.first().address, 40);
    EXPECT_EQ(PLC_driver.readList.last().address, 10);
    EXPECT_EQ(PLC_driver.cyclePos, 1);
}

struct CodeCase {
    int ownerKind;
    bool remote;
    int lengthDelta; // relative to replyLen; -1000 means nothing received
    int expected;
};

void PrintTo(const CodeCase &c, std::ostream *os)
{
    *os << "ownerKind " << c.ownerKind << (c.remote ? " remote" : " local") << " length "
        << c.lengthDelta << " -> " << c.expected;
}

class ResultCodes : public ReplyTest, public ::testing::WithParamInterface<CodeCase>
{
};

TEST_P(ResultCodes, AfterTheRetries)
{
    const CodeCase c = GetParam();
    // With no retries allowed the first failure is final and DataCom returns its code; otherwise
    // it would return 0 and keep the frame for another try.
    info.retryLimit = 0;
    RW_VAR v = writeRequest(5, c.ownerKind, 1);
    if (c.remote)
        v.nodeId = info.localNode + 1;
    queueWrite(v);
    ASSERT_NE(ComCommunication(), nullptr);
    QByteArray ack(1, '\x06');
    DataCom(&ack, 1);
    Protocol *p = ComCommunication();
    QByteArray reply = goodReply(*p);
    int length = reply.size() + c.lengthDelta;
    // This test has to come before the one for negative values: -1000 would pass there too and
    // leave a negative length.
    if (c.lengthDelta == -1000)
        length = 0;
    else if (c.lengthDelta > 0)
        reply.append(QByteArray(c.lengthDelta, '0'));
    else if (c.lengthDelta < 0)
        reply.chop(-c.lengthDelta);
    else
        reply[2] = 'X'; // right length, check sum no longer matches
    EXPECT_EQ(DataCom(&reply, length)->result, c.expected);
}

// The codes add up from three parts: a base of 40 for no reply, 70 for a wrong length or 10 for a
// bad check sum; ownerKind + 1; and 100 for another node. Kind 2 with a wrong length gives 70 + 3
// = 73, and from another node 173. Kind 11 with a bad check sum gives 10 + 12 = 22, while kinds 12
// and -1 fall back to 1, hence 11 and 71.
INSTANTIATE_TEST_SUITE_P(Table, ResultCodes,
                         ::testing::Values(CodeCase{2, false, -1000, 43}, //
                                           CodeCase{2, false, 1, 73},     //
                                           CodeCase{2, false, -1, 73},    //
                                           CodeCase{2, false, 0, 13},     //
                                           CodeCase{11, false, 0, 22},    //
                                           CodeCase{12, false, 0, 11},    //
                                           CodeCase{-1, false, 1, 71},    //
                                           CodeCase{0, true, -1000, 141}, //
                                           CodeCase{2, true, 1, 173},     //
                                           CodeCase{11, true, 0, 122}));

// Calls the mapping directly, without the fixture, so it resets the driver itself. Outcome 7 gives
// 100 + 70 + 1, the wrong-length code of another node; 4 gives the plain 100 that another node's
// good exchange returns; 8 and -1 both give 200.
TEST(ResultCodeMapping, Outcomes)
{
    resetDriver();
    EXPECT_EQ(GetDriverReturnValue(0), 1);
    EXPECT_EQ(GetDriverReturnValue(4), 100);
    EXPECT_EQ(GetDriverReturnValue(1), 11); // no head frame: k = 1
    EXPECT_EQ(GetDriverReturnValue(7), 171);
    EXPECT_EQ(GetDriverReturnValue(8), 200);
    EXPECT_EQ(GetDriverReturnValue(-1), 200);
    EXPECT_EQ(SwitchErrorReturn(40), 41);
}

// retryCount is not tied to one exchange: with a limit of 2 the third failure since the last drop
// discards the exchange in progress, whichever exchanges the first two hit.
TEST_F(ReplyTest, RetriesAccumulateAcrossExchanges)
{
    info.retryLimit = 2;
    for (int i = 0; i < 3; ++i)
        queueRead(request(7, 10 * i, 1));
    ASSERT_NE(ComCommunication(), nullptr);
    // Two failures on the probe: the same frame goes out again each time.
    EXPECT_EQ(step(nothing), 0);
    EXPECT_EQ(step(nothing), 0);
    EXPECT_EQ(info.retryCount, 2);
    EXPECT_EQ(PLC_driver.sendQueue.first().frame, QByteArray(1, '\x05'));
    // The third drops the exchange; the list turns all the same.
    EXPECT_EQ(step(nothing), 41);
    EXPECT_EQ(info.retryCount, 0);
    EXPECT_TRUE(PLC_driver.sendQueue.isEmpty());
    EXPECT_EQ(PLC_driver.readList.first().address, 10);

    // One failure, then good replies: the count stays.
    EXPECT_EQ(step(nothing), 0);
    EXPECT_EQ(runExchange(good).code, 1);
    EXPECT_EQ(info.retryCount, 1);
    // The count goes from 1 to 2 on this new exchange, so one more failure is the third and drops
    // it with 41 after two tries of its own.
    EXPECT_EQ(step(nothing), 0);
    EXPECT_EQ(step(nothing), 41);
}

// Both the limit and the count stand at INT_MAX, so adding one to the count would overflow a
// signed int. The count stays at its top value instead, which does not exceed the limit, and the
// failure is still answered with 0, a retry.
TEST_F(ReplyTest, CountsTheHostSetNearTheIntLimitDoNotOverflow)
{
    queueRead(request(7, 1, 1));
    info.retryLimit = INT_MAX;
    info.retryCount = INT_MAX;
    EXPECT_EQ(step(nothing), 0);
    EXPECT_EQ(info.retryCount, INT_MAX);
    info.frameIndex = INT_MAX; // the host moved the exchange's counter
    QByteArray ack(1, '\x06');
    ComCommunication();
    DataCom(&ack, 1);
    EXPECT_EQ(info.frameIndex, INT_MAX);
}

TEST_F(ReplyTest, ExchangeEndsWithItsFramesWhateverTheHostDidToTheCounters)
{
    queueWrite(writeRequest(5));
    queueWrite(writeRequest(6));
    ASSERT_NE(ComCommunication(), nullptr);
    // If the end of the exchange were judged by comparing the counters, frame 1 of 0 would count
    // as finished and the write at address 5 would leave writeList without having been sent.
    info.frameTotal = 0; // the host moved a counter of the exchange under way
    QByteArray ack(1, '\x06');
    DataCom(&ack, 1);
    // The request frame is still to be sent; the write has not left its queue.
    ASSERT_EQ(PLC_driver.sendQueue.size(), 1);
    EXPECT_EQ(PLC_driver.writeList.size(), 2);
    info.frameTotal = 2;
    Protocol *request = ComCommunication();
    ASSERT_NE(request, nullptr);
    QByteArray reply = goodReply(*request);
    EXPECT_EQ(DataCom(&reply, reply.size())->address, 5);
    EXPECT_EQ(PLC_driver.writeList.size(), 1);
}

TEST_F(ReplyTest, RetryLimitZeroDropsAtOnce)
{
    info.retryLimit = 0;
    queueRead(request(7, 1, 1));
    EXPECT_EQ(step(nothing), 41);
    EXPECT_TRUE(PLC_driver.sendQueue.isEmpty());
}

// The 0 shows that the frame will be sent again, yet the progress is lost at once: cyclePos drops
// from 1 to 0 and a cycle already reported as done is withdrawn.
TEST_F(ReplyTest, FailedReplyResetsTheCycle)
{
    queueRead(request(7, 1, 1));
    givenCyclePos(1);
    info.cycleDone = 1;
    EXPECT_EQ(step(nothing), 0);
    EXPECT_EQ(PLC_driver.cyclePos, 0);
    EXPECT_EQ(info.cycleDone, 0);
    EXPECT_TRUE(PLC_driver.commFailed);
}

// Three blocks of 32 words with the same owner (4, 17) make up one read, at addresses 0, 32 and
// 64. The callback waits until no block of that owner is left, so it comes after the third
// exchange, with the host's tag 9 and status 1.
TEST_F(ReplyTest, SplitOneShotReadIsReportedOnceAtTheEnd)
{
    info.callbackTag = 9;
    for (int i = 0; i < 3; ++i)
        queueOnce(request(8, 32 * i, 32, 4, 17));
    EXPECT_EQ(runExchange(good).source, 2);
    EXPECT_EQ(runExchange(good).source, 2);
    EXPECT_TRUE(gCalls.isEmpty());
    EXPECT_EQ(runExchange(good).source, 2);
    EXPECT_EQ(gCalls, (QVector<Call>{{9, 4, 17, 1}}));
}

// With multiStation set a failure clears its own station's blocks, but the dropped block's owner
// loses its blocks on the other station too, since its read can no longer be completed. The code
// is 40 + 4 + 1 = 45.
TEST_F(ReplyTest, DroppedOneShotTakesItsSiblingsAndIsReportedOnce)
{
    info.retryLimit = 0;
    info.multiStation = 1;
    queueOnce(request(7, 0, 4, 4, 17));
    RW_VAR otherStation = request(7, 4, 4, 4, 17);
    otherStation.station = info.stationNo + 1;
    queueOnce(otherStation); // a sibling on another station
    // Put on the other station so that the clearing of the failed station does not reach it; its
    // survival shows that the sibling went because of its owner, not its station.
    RW_VAR stranger = request(7, 8, 4, 5, 1);
    stranger.station = info.stationNo + 1;
    queueOnce(stranger);
    EXPECT_EQ(step(nothing), 45);
    EXPECT_EQ(gCalls, (QVector<Call>{{0, 4, 17, 2}}));
    ASSERT_EQ(PLC_driver.onceList.size(), 1);
    EXPECT_EQ(PLC_driver.onceList.first().ownerKind, 5);
}

// Writes go before the other sources, so the one at address 5 is the exchange that fails, with 40
// + 3. multiStation is off, so the purge makes no difference between stations.
TEST_F(ReplyTest, PurgeSingleStationEmptiesTheQueues)
{
    info.retryLimit = 0;
    queueRead(request(7, 1, 1));
    queueRead(request(7, 2, 1));
    queueWrite(writeRequest(5));
    queueWrite(writeRequest(6));
    queueOnce(request(7, 9, 1, 4, 1));
    queueOnce(request(7, 10, 1, 4, 2));
    queueOnce(request(7, 11, 1, 4, 2));
    // Another node's block is purged like the rest, but its owner (4, 3) gets no callback on this
    // node.
    RW_VAR remote = request(7, 12, 1, 4, 3);
    remote.nodeId = info.localNode + 1;
    queueOnce(remote);
    // The write exchange fails: everything queued goes, the read list stays.
    EXPECT_EQ(step(nothing), 43);
    EXPECT_TRUE(PLC_driver.writeList.isEmpty());
    EXPECT_TRUE(PLC_driver.onceList.isEmpty());
    EXPECT_EQ(PLC_driver.readList.size(), 2);
    // Every local owner of purged one-shot blocks hears of it once.
    EXPECT_EQ(gCalls, (QVector<Call>{{0, 4, 1, 2}, {0, 4, 2, 2}}));
    EXPECT_EQ(PLC_driver.current.address, 5);
}

// The purge is limited to the station that failed: the writes at 5 and 7 and the block of owner
// (4, 2) go, while the write and the block for station 8 stay, and the owner of that block hears
// nothing.
TEST_F(ReplyTest, PurgeMultiStationKeepsOtherStations)
{
    info.retryLimit = 0;
    info.multiStation = 1;
    queueWrite(writeRequest(5));
    RW_VAR w2 = writeRequest(6);
    w2.station = 8;
    queueWrite(w2);
    queueWrite(writeRequest(7));
    RW_VAR o = request(7, 9, 1, 4, 1);
    o.station = 8;
    queueOnce(o);
    queueOnce(request(7, 10, 1, 4, 2));
    EXPECT_EQ(step(nothing), 43);
    ASSERT_EQ(PLC_driver.writeList.size(), 1);
    EXPECT_EQ(PLC_driver.writeList.first().station, 8);
    ASSERT_EQ(PLC_driver.onceList.size(), 1);
    EXPECT_EQ(PLC_driver.onceList.first().station, 8);
    EXPECT_EQ(gCalls, (QVector<Call>{{0, 4, 2, 2}}));
}

// The purge of station 1 takes a block of owner (4, 1), so the owner's block on station 8 goes
// too. Were it left, it could later report a second time for a read that has already been reported
// as failed.
TEST_F(ReplyTest, PurgedOwnersLoseTheirBlocksOnEveryStation)
{
    info.retryLimit = 0;
    info.multiStation = 1;
    queueWrite(writeRequest(5));       // fails on station 1
    queueOnce(request(7, 9, 1, 4, 1)); // owner (4, 1), station 1
    RW_VAR elsewhere = request(7, 10, 1, 4, 1);
    elsewhere.station = 8; // the same owner's block on another station
    queueOnce(elsewhere);
    RW_VAR stranger = request(7, 11, 1, 6, 2);
    stranger.station = 8;
    queueOnce(stranger);
    EXPECT_EQ(step(nothing), 43);
    ASSERT_EQ(PLC_driver.onceList.size(), 1);
    EXPECT_EQ(PLC_driver.onceList.first().ownerKind, 6);
    EXPECT_EQ(gCalls, (QVector<Call>{{0, 4, 1, 2}}));
}

TEST_F(ReplyTest, CallbackRunsWithTheListLockHeld)
{
    static bool lockHeld = false;
    RegistCallBackFuncIntf(
        [](int, int, int, int) {
            // tryLock fails if the mutex is already held, even by the calling thread, so a
            // callback waiting for this lock in the driver's own thread would never return. If it
            // succeeds, the lock has to be given back, or the driver would block at its next use.
            lockHeld = !PLC_driver.listMutex.tryLock();
            if (!lockHeld)
                PLC_driver.listMutex.unlock();
        },
        0);
    queueOnce(request(7, 9, 1, 4, 1));
    runExchange(good);
    EXPECT_TRUE(lockHeld);
}

// A finished cycle stays finished until the host or a failed reply clears cycleDone; meanwhile
// good exchanges are not counted and cyclePos stays at 0.
TEST_F(ReplyTest, CycleCountRestsWhileCycleDoneIsSet)
{
    queueRead(request(7, 1, 1));
    info.cycleDone = 1;
    EXPECT_EQ(runExchange(good).code, 1);
    EXPECT_EQ(PLC_driver.cyclePos, 0);
    EXPECT_EQ(info.cycleDone, 1);
}

// Three cyclic entries need 3 + 1 = 4 good exchanges, and writes and one-shot reads count as well.
// Here the write and the one-shot read are the first two and the reads at 0 and 1 the other two,
// so cycleDone is set before the entry at 2 has been read.
TEST_F(ReplyTest, CycleDoneAfterOneMoreThanTheReadList)
{
    for (int i = 0; i < 3; ++i)
        queueRead(request(7, i, 1));
    queueWrite(writeRequest(20));
    queueOnce(request(7, 30, 1, 4, 4));
    info.cycleDone = 0;
    for (int i = 0; i < 3; ++i) {
        runExchange(good);
        EXPECT_EQ(info.cycleDone, 0) << "after exchange " << i + 1;
    }
    runExchange(good);
    EXPECT_EQ(info.cycleDone, 1);
    EXPECT_EQ(PLC_driver.cyclePos, 0);
}

// A good reply to another node's request returns 100, not 1. The values are not put into this
// node's wordArea7, and the exchange does not count towards the cycle.
TEST_F(ReplyTest, AnotherNodesGoodReplyStoresNothing)
{
    RW_VAR v = request(7, 10, 1);
    v.nodeId = info.localNode + 1;
    queueRead(v);
    const Finished f = runExchange([](const Protocol &p) { return goodReply(p, '7'); });
    EXPECT_EQ(f.code, 100);
    EXPECT_EQ(PLC_driver.wordArea7[10], 0);
    EXPECT_EQ(PLC_driver.cyclePos, 0);
}

// The record DataCom returns after each of its calls, field for field: the
// request the exchange was built for once it has ended, the one before
// while it is under way or sent again. Requests carry texts and numbers of
// their own, so that a record made of one request's numbers and another's
// texts shows. Also frames the host queues itself through the exported
// builders, alone or behind a chosen exchange: such an exchange is reported
// with the numbers of the request chosen last and the texts the reports
// have handed on (what this driver has always done for them).
struct ReportStep {
    // 'G' a good reply, 'N' none, 'C' ComCommunication alone, 'H' the host
    // queues x50, 'I' the host sets frameIndex to 0 (so its frames can be
    // answered after those of a chosen exchange).
    char act;
    const char *numbersOf; // the request whose numbers the record holds, "" a blank record
    const char *textsOf;   // the request whose texts it holds
    // Compared after 'G' and 'N'; the other acts go on to the next step before the checks, so the
    // names and the 0 in their rows are fillers.
    int result;
};

using Named = std::map<std::string, RW_VAR>;

struct ReportCase {
    const char *name;
    void (*setUp)(COM_INFO &info, const Named &named); // the settings and the lists
    std::vector<ReportStep> steps;
};

void PrintTo(const ReportCase &c, std::ostream *os)
{
    *os << c.name;
}

class ReportedRequest : public ReplyTest, public ::testing::WithParamInterface<ReportCase>
{
  protected:
    void SetUp() override
    {
        ReplyTest::SetUp();
        named[""] = RW_VAR();
        add("r10", request(7, 10, 2, 0, -1));
        add("r20", request(7, 20, 3, 0, -1));
        RW_VAR w = writeRequest(30, 2, 5);
        add("w30", w);
        add("o40", request(7, 40, 1, 4, 6));
        add("x50", request(7, 50, 2, 0, -1));
        // More words than any frame carries.
        add("u60", request(7, 60, 1000, 0, -1));
    }

    void add(const char *key, RW_VAR v)
    {
        v.label = QStringLiteral("label of ") + QLatin1String(key);
        v.addrText = QStringLiteral("text of ") + QLatin1String(key);
        // Derived from the address so that the requests differ here: r10 gets 11 and 12, r20 gets
        // 21 and 22. A record that mixes two requests then fails in some field.
        v.aux1 = v.address + 1;
        v.aux2 = v.address + 2;
        // A value the rows do not expect, 13 for r10, so a record that kept the request's result
        // instead of the exchange's would show.
        v.result = v.address + 3;
        named[key] = v;
    }

    Named named;
};

TEST_P(ReportedRequest, HoldsEveryFieldOfTheRequestItDescribes)
{
    const ReportCase &c = GetParam();
    c.setUp(info, named);
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
        const ReportStep &st = c.steps[i];
        SCOPED_TRACE("step " + std::to_string(i) + " " + st.act);
        if (st.act == 'H') {
            RW_VAR x = named["x50"];
            ReadAnalog(&x);
            continue;
        }
        if (st.act == 'I') {
            info.frameIndex = 0;
            continue;
        }
        Protocol *p = ComCommunication();
        // Leaves before the null check, because 'C' is also used with a list that holds nothing
        // buildable and then gets no frame.
        if (st.act == 'C')
            continue;
        ASSERT_NE(p, nullptr);
        QByteArray reply = st.act == 'G' ? goodReply(*p) : QByteArray();
        const RW_VAR *r = DataCom(&reply, reply.size());
        const RW_VAR &n = named.at(st.numbersOf);
        const RW_VAR &t = named.at(st.textsOf);
        EXPECT_EQ(r->ownerKind, n.ownerKind);
        EXPECT_EQ(r->ownerId, n.ownerId);
        EXPECT_EQ(r->rwFlag, n.rwFlag);
        EXPECT_EQ(r->relayMode, n.relayMode);
        EXPECT_EQ(r->nodeId, n.nodeId);
        EXPECT_EQ(r->areaType, n.areaType);
        EXPECT_EQ(r->address, n.address);
        EXPECT_EQ(r->station, n.station);
        EXPECT_EQ(r->count, n.count);
        EXPECT_EQ(r->aux1, n.aux1);
        EXPECT_EQ(r->aux2, n.aux2);
        EXPECT_EQ(r->label, t.label);
        EXPECT_EQ(r->addrText, t.addrText);
        // Holds for the write w30 as well, whose request carries two data bytes: the bytes are not
        // handed on in the report.
        EXPECT_TRUE(r->data.isNull());
        EXPECT_EQ(r->result, st.result);
    }
}

void twoReads(COM_INFO &, const Named &named)
{
    setReadList({named.at("r10"), named.at("r20")});
}
void queuesAndReads(COM_INFO &info, const Named &named)
{
    twoReads(info, named);
    queueWrite(named.at("w30"));
    queueOnce(named.at("o40"));
}
void relayReads(COM_INFO &info, const Named &named)
{
    twoReads(info, named);
    info.relayMode = 1;
}
void readsDroppedAtOnce(COM_INFO &info, const Named &named)
{
    twoReads(info, named);
    info.retryLimit = 0;
}
// A limit of 1 allows one repeat: the first missing reply returns 0 with the record unchanged, the
// second drops the exchange and reports it.
void readsRetriedOnce(COM_INFO &info, const Named &named)
{
    twoReads(info, named);
    info.retryLimit = 1;
}
void unbuildableRead(COM_INFO &, const Named &named)
{
    setReadList({named.at("u60")});
}

constexpr int kNoReply = TARVIK_RESULT_NO_REPLY_BASE + 1; // ownerKind 0

// A link exchange takes two replies. In the first row the reply to r10's probe leaves the record
// blank and the second reports r10; the third answers r20's probe, so r10 still stands, and the
// fourth reports r20. In the rows with a drop, 'N' meets a probe, so the dropped request is
// reported without its request frame having been sent.
INSTANTIATE_TEST_SUITE_P(
    Table, ReportedRequest,
    ::testing::Values(
        ReportCase{"ReadListEntriesInTurn",
                   twoReads,
                   {{'G', "", "", 1},
                    {'G', "r10", "r10", 1},
                    {'G', "r10", "r10", 1},
                    {'G', "r20", "r20", 1},
                    {'G', "r20", "r20", 1},
                    {'G', "r10", "r10", 1}}},
        ReportCase{"QueuesBeforeTheReadList",
                   queuesAndReads,
                   {{'G', "", "", 1},
                    {'G', "w30", "w30", 1},
                    {'G', "w30", "w30", 1},
                    {'G', "o40", "o40", 1},
                    {'G', "o40", "o40", 1},
                    {'G', "r10", "r10", 1}}},
        ReportCase{"RelayFramesOneEach",
                   relayReads,
                   {{'G', "r10", "r10", 1}, {'G', "r20", "r20", 1}, {'G', "r10", "r10", 1}}},
        ReportCase{"DroppedAtOnce",
                   readsDroppedAtOnce,
                   {{'G', "", "", 1},
                    {'G', "r10", "r10", 1},
                    {'N', "r20", "r20", kNoReply},
                    {'G', "r20", "r20", 1},
                    {'G', "r10", "r10", 1}}},
        ReportCase{"RetriedThenDropped",
                   readsRetriedOnce,
                   {{'G', "", "", 1},
                    {'G', "r10", "r10", 1},
                    {'N', "r10", "r10", 0},
                    {'N', "r20", "r20", kNoReply},
                    {'G', "r20", "r20", 1},
                    {'G', "r10", "r10", 1}}},
        ReportCase{"HostFramesAloneAfterChosenExchanges",
                   twoReads,
                   {{'G', "", "", 1},
                    {'G', "r10", "r10", 1},
                    {'G', "r10", "r10", 1},
                    {'G', "r20", "r20", 1},
                    {'H', "", "", 0},
                    {'G', "r20", "r20", 1},
                    {'G', "r20", "r10", 1},
                    {'H', "", "", 0},
                    {'G', "r20", "r10", 1},
                    {'G', "r20", "r20", 1},
                    {'G', "r20", "r20", 1},
                    {'G', "r10", "r10", 1}}},
        // Their frame count is the host's frames', so the first of them is
        // judged as a third frame and refused until the exchange is dropped.
        ReportCase{"HostFramesBehindAChosenExchange",
                   twoReads,
                   {{'C', "", "", 0},
                    {'H', "", "", 0},
                    {'G', "", "", 1},
                    {'G', "", "", 1},
                    {'G', "", "", 0},
                    {'G', "", "", 0},
                    {'G', "r10", "r10", TARVIK_RESULT_REJECTED_BASE + 1},
                    {'G', "r10", "r10", 1},
                    {'G', "r20", "r20", 1}}},
        ReportCase{"HostFramesBehindAChosenExchangeCountedAgain",
                   twoReads,
                   {{'C', "", "", 0},
                    {'H', "", "", 0},
                    {'G', "", "", 1},
                    {'G', "", "", 1},
                    {'I', "", "", 0},
                    {'G', "", "", 1},
                    {'G', "r10", "r10", 1},
                    {'G', "r10", "r10", 1},
                    {'G', "r20", "r20", 1}}},
        ReportCase{"HostFramesAfterAnUnbuildableEntry",
                   unbuildableRead,
                   {{'C', "", "", 0}, {'H', "", "", 0}, {'G', "", "", 1}, {'G', "u60", "u60", 1}}}),
    [](const ::testing::TestParamInfo<ReportCase> &i) { return std::string(i.param.name); });

} // namespace
