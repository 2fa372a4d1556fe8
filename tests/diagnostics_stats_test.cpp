// Link statistics: counters by kind of reply, per station and in the shared
// slot, purges after a drop, unbuildable requests, reply times, reset and the
// size field of the host's record.
#include "driver_fixture.h"
#include "kit/replies.h"

#include <cstddef>
#include <cstring>
#include <vector>

namespace
{

using kit::Reply;

LINK_STATS statsOf(int station)
{
    LINK_STATS s;
    std::memset(&s, 0, sizeof s);
    s.size = sizeof s;
    EXPECT_EQ(GetLinkStats(station, &s), int(sizeof s));
    return s;
}

// The counters in field order, for whole-record comparisons.
std::vector<quint32> counters(const LINK_STATS &s)
{
    return {s.goodReplies,      s.goodExchanges,      s.noReply,
            s.wrongLength,      s.rejected,           s.retries,
            s.droppedExchanges, s.purgedWrites,       s.purgedOnceReads,
            s.unbuildable,      s.consecutiveFailures};
}

// The figures of a station before any reply time is reported and before
// any reset, as the table is at load. First in this file, so that it also
// runs before every reset when the whole program runs; CTest runs it in a
// process of its own.
TEST(LinkStatsAtLoad, EveryFigureOfAStationIsZero)
{
    const LINK_STATS s = statsOf(201);
    EXPECT_EQ(counters(s), counters(LINK_STATS{}));
    EXPECT_EQ(s.replyTimeCount, 0u);
    EXPECT_EQ(s.replyTimeLast, 0u);
    EXPECT_EQ(s.replyTimeMin, 0u);
    EXPECT_EQ(s.replyTimeMax, 0u);
    EXPECT_EQ(s.replyTimeSumLow, 0u);
    EXPECT_EQ(s.replyTimeSumHigh, 0u);
    EXPECT_EQ(s.replyTimeMean, 0u);
}

class StatsTest : public DriverTest
{
  protected:
    void SetUp() override
    {
        DriverTest::SetUp();
        ResetLinkStats();
        clearRuns();
        info.localNode = 3;
    }
    // ResetLinkStats keeps the runs of failures; a good reply at each
    // station the tests fail ends them, so every test starts from zero.
    void clearRuns()
    {
        for (int station : {1, 3, 7, 300}) {
            setSendQueue({});
            RW_VAR v = request(7, 0, 1);
            v.station = station;
            setReadList({v});
            runExchange([](const Protocol &p) { return goodReply(p); });
        }
        resetDriver();
        ResetLinkStats();
    }

    RW_VAR writeRequest(int address)
    {
        RW_VAR v = request(7, address, 1, 2, 1);
        v.rwFlag = 1;
        v.data = QByteArray("\x01\x00", 2);
        return v;
    }

    // Answers the frames of the exchange in progress with replies, one per
    // DataCom call, until the exchange ends; returns the DataCom results.
    std::vector<int> exchange(const std::vector<Reply> &replies)
    {
        std::vector<int> results;
        for (Reply kind : replies) {
            Protocol *p = ComCommunication();
            if (!p)
                break;
            QByteArray r = kit::reply(*p, kind);
            results.push_back(DataCom(&r, r.size())->result);
        }
        return results;
    }
};

struct CounterCase {
    const char *name;
    bool remote;
    int retryLimit;
    std::vector<Reply> replies; // probe first, then the request
    std::vector<int> results;   // what DataCom returned, for orientation
    // goodReplies, goodExchanges, noReply, wrongLength, rejected, retries,
    // droppedExchanges, purgedWrites, purgedOnceReads, unbuildable, consecutiveFailures
    std::vector<quint32> expected;
};

// CTest names the test by this: what the case is, not its bytes.
void PrintTo(const CounterCase &c, std::ostream *os)
{
    *os << c.name;
}

class Counters : public StatsTest, public ::testing::WithParamInterface<CounterCase>
{
};

TEST_P(Counters, OneExchange)
{
    const CounterCase &c = GetParam();
    info.retryLimit = c.retryLimit;
    RW_VAR v = request(7, 10, 2);
    if (c.remote)
        v.nodeId = info.localNode + 1;
    queueRead(v);
    EXPECT_EQ(exchange(c.replies), c.results);
    EXPECT_TRUE(PLC_driver.sendQueue.isEmpty()) << "the exchange has ended";
    EXPECT_EQ(counters(statsOf(info.stationNo)), c.expected);
}

using R = Reply;
INSTANTIATE_TEST_SUITE_P(
    Table, Counters,
    ::testing::Values(
        CounterCase{
            "AllGood", false, 2, {R::Good, R::Good}, {1, 1}, {2, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        CounterCase{"ProbeRetried",
                    false,
                    2,
                    {R::Nothing, R::Good, R::Good},
                    {0, 1, 1},
                    {2, 1, 1, 0, 0, 1, 0, 0, 0, 0, 0}},
        CounterCase{"WrongLengthDropped",
                    false,
                    2,
                    {R::Good, R::TooLong, R::TooLong, R::TooLong},
                    {1, 0, 0, 71},
                    {1, 0, 0, 3, 0, 2, 1, 0, 0, 0, 3}},
        CounterCase{"RejectedAtOnce",
                    false,
                    0,
                    {R::Good, R::Corrupt},
                    {1, 11},
                    {1, 0, 0, 0, 1, 0, 1, 0, 0, 0, 1}},
        CounterCase{
            "ProbeRejected", false, 0, {R::Corrupt}, {11}, {0, 0, 0, 0, 1, 0, 1, 0, 0, 0, 1}},
        CounterCase{"MixedFailuresThenGood",
                    false,
                    3,
                    {R::Nothing, R::Good, R::Corrupt, R::TooLong, R::Good},
                    {0, 1, 0, 0, 1},
                    {2, 1, 1, 1, 1, 3, 0, 0, 0, 0, 0}},
        CounterCase{"RemoteGood",
                    true,
                    2,
                    {R::Good, R::Good},
                    {100, 100},
                    {2, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        CounterCase{
            "RemoteNothing", true, 0, {R::Nothing}, {141}, {0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1}}),
    [](const ::testing::TestParamInfo<CounterCase> &i) { return std::string(i.param.name); });

TEST_F(StatsTest, FailureRunsAcrossExchangesUntilAGoodReply)
{
    info.retryLimit = 0;
    queueRead(request(7, 1, 1));
    exchange({R::Nothing});
    exchange({R::Nothing});
    EXPECT_EQ(statsOf(info.stationNo).consecutiveFailures, 2u);
    exchange({R::Good});
    EXPECT_EQ(statsOf(info.stationNo).consecutiveFailures, 0u);
    exchange({R::Nothing});
    EXPECT_EQ(statsOf(info.stationNo).consecutiveFailures, 1u)
        << "a run after a good reply starts again from one";
}

TEST_F(StatsTest, StationsAreCountedApartAndOthersShareASlot)
{
    info.multiStation = 1;
    info.retryLimit = 0;
    struct Plan {
        int station;
        Reply probe;
    };
    const Plan plan[] = {
        {3, R::Good}, {7, R::Nothing}, {300, R::Nothing}, {-5, R::Good}, {3, R::Good}};
    for (const Plan &p : plan) {
        RW_VAR v = request(7, 0, 1);
        v.station = p.station;
        setReadList({v});
        exchange(p.probe == R::Good ? std::vector<Reply>{R::Good, R::Good}
                                    : std::vector<Reply>{R::Nothing});
    }
    const LINK_STATS s3 = statsOf(3);
    EXPECT_EQ(s3.goodExchanges, 2u);
    EXPECT_EQ(s3.noReply, 0u);
    const LINK_STATS s7 = statsOf(7);
    EXPECT_EQ(s7.goodExchanges, 0u);
    EXPECT_EQ(s7.noReply, 1u);
    EXPECT_EQ(s7.droppedExchanges, 1u);
    // 300 and -5 share the slot every number outside 0..255 reads.
    for (int other : {256, 300, -1, -5, TARVIK_OTHER_STATIONS}) {
        const LINK_STATS o = statsOf(other);
        EXPECT_EQ(o.goodExchanges, 1u) << other;
        EXPECT_EQ(o.noReply, 1u) << other;
    }
    EXPECT_EQ(counters(statsOf(0)), counters(LINK_STATS{}));
    EXPECT_EQ(counters(statsOf(255)), counters(LINK_STATS{}));
}

TEST_F(StatsTest, DropPurgesAreCountedAtTheDroppedStation)
{
    info.retryLimit = 0;
    queueRead(request(7, 1, 1));
    queueWrite(writeRequest(5));
    queueWrite(writeRequest(6));
    queueWrite(writeRequest(7));
    queueOnce(request(7, 9, 1, 4, 1));
    queueOnce(request(7, 10, 1, 4, 2));
    // The first write's exchange is dropped: it is the finished request, the
    // two writes behind it and the two one-shot reads are purged.
    exchange({R::Nothing});
    LINK_STATS s = statsOf(info.stationNo);
    EXPECT_EQ(s.droppedExchanges, 1u);
    EXPECT_EQ(s.purgedWrites, 2u);
    EXPECT_EQ(s.purgedOnceReads, 2u);

    // A dropped one-shot block takes its owner's other blocks with it.
    for (int i = 0; i < 3; ++i)
        queueOnce(request(7, 20 + i, 1, 4, 9));
    queueWrite(writeRequest(8));
    givenWriteRun(5); // let the one-shot queue go first
    exchange({R::Nothing});
    EXPECT_EQ(PLC_driver.source, 2);
    s = statsOf(info.stationNo);
    EXPECT_EQ(s.purgedOnceReads, 4u);
    EXPECT_EQ(s.purgedWrites, 3u);
}

TEST_F(StatsTest, MultiStationPurgeCountsOnlyTheFailedStation)
{
    info.retryLimit = 0;
    info.multiStation = 1;
    RW_VAR head = writeRequest(5);
    head.station = 7;
    queueWrite(head);
    RW_VAR same = writeRequest(6);
    same.station = 7;
    queueWrite(same);
    queueWrite(writeRequest(7)); // station 1 stays
    exchange({R::Nothing});
    EXPECT_EQ(statsOf(7).purgedWrites, 1u);
    EXPECT_EQ(statsOf(1).purgedWrites, 0u);
    EXPECT_EQ(PLC_driver.writeList.size(), 1);
}

// In multi-station mode a drop purges the one-shot reads of the failed
// station, and each of their owners loses its blocks on the other stations
// too: all of them count at the failed station; another owner's read on
// another station stays.
TEST_F(StatsTest, MultiStationPurgeCountsTheFailedStationsOneShotReadsAndTheirOwnersOthers)
{
    info.retryLimit = 0;
    info.multiStation = 1;
    RW_VAR head = writeRequest(5);
    head.station = 7;
    queueWrite(head);
    const int stations[] = {7, 1, 7, 1};
    const int owners[] = {1, 2, 3, 1};
    for (int i = 0; i < 4; ++i) {
        RW_VAR once = request(7, 20 + i, 1, 4, owners[i]);
        once.station = stations[i];
        queueOnce(once);
    }
    exchange({R::Nothing});
    EXPECT_EQ(statsOf(7).purgedOnceReads, 3u);
    EXPECT_EQ(statsOf(1).purgedOnceReads, 0u);
    ASSERT_EQ(PLC_driver.onceList.size(), 1);
    EXPECT_EQ(PLC_driver.onceList.first().ownerId, 2);
}

// A dropped one-shot block takes only its owner's other blocks: the
// count is what went, not what the queue held before.
TEST_F(StatsTest, DroppedOneShotBlockCountsOnlyItsOwnersOtherBlocks)
{
    info.retryLimit = 0;
    info.multiStation = 1;
    const int stations[] = {7, 7, 1, 1};
    const int owners[] = {9, 9, 9, 5};
    for (int i = 0; i < 4; ++i) {
        RW_VAR once = request(7, 20 + i, 1, 4, owners[i]);
        once.station = stations[i];
        queueOnce(once);
    }
    exchange({R::Nothing});
    EXPECT_EQ(PLC_driver.source, 2);
    // The head is the finished request; its owner's two other blocks go.
    EXPECT_EQ(statsOf(7).purgedOnceReads, 2u);
    EXPECT_EQ(statsOf(1).purgedOnceReads, 0u);
    ASSERT_EQ(PLC_driver.onceList.size(), 1);
    EXPECT_EQ(PLC_driver.onceList.first().ownerId, 5);
}

TEST_F(StatsTest, RequestsWithoutAFrameAreCounted)
{
    RW_VAR bad = request(12, 0, 1);
    bad.station = 9;
    queueRead(bad);
    queueRead(request(7, 0, 1));
    ASSERT_NE(ComCommunication(), nullptr);
    EXPECT_EQ(statsOf(9).unbuildable, 1u);
    EXPECT_EQ(statsOf(info.stationNo).unbuildable, 0u);

    setSendQueue({});
    RW_VAR badWrite = writeRequest(0);
    badWrite.areaType = 12;
    badWrite.station = 9;
    setReadList({});
    queueWrite(badWrite);
    EXPECT_EQ(ComCommunication(), nullptr);
    EXPECT_EQ(statsOf(9).unbuildable, 2u);
}

TEST_F(StatsTest, ReplyTimes)
{
    LINK_STATS s = statsOf(5);
    EXPECT_EQ(s.replyTimeCount, 0u);
    EXPECT_EQ(s.replyTimeMin, 0u);
    EXPECT_EQ(s.replyTimeMean, 0u);
    ReportReplyTime(5, 300);
    ReportReplyTime(5, 100);
    ReportReplyTime(5, 200);
    ReportReplyTime(6, 7);
    s = statsOf(5);
    EXPECT_EQ(s.replyTimeCount, 3u);
    EXPECT_EQ(s.replyTimeLast, 200u);
    EXPECT_EQ(s.replyTimeMin, 100u);
    EXPECT_EQ(s.replyTimeMax, 300u);
    EXPECT_EQ(s.replyTimeSumLow, 600u);
    EXPECT_EQ(s.replyTimeSumHigh, 0u);
    EXPECT_EQ(s.replyTimeMean, 200u);
    EXPECT_EQ(statsOf(6).replyTimeMax, 7u);

    // The sum is 64 bits wide.
    ReportReplyTime(8, 0xFFFFFFFFu);
    ReportReplyTime(8, 0xFFFFFFFFu);
    s = statsOf(8);
    EXPECT_EQ(s.replyTimeSumHigh, 1u);
    EXPECT_EQ(s.replyTimeSumLow, 0xFFFFFFFEu);
    EXPECT_EQ(s.replyTimeMean, 0xFFFFFFFFu);
}

TEST_F(StatsTest, ResetClearsCountersAndTimesButNotTheRunOfFailures)
{
    info.retryLimit = 1;
    queueRead(request(7, 1, 1));
    exchange({R::Good, R::Good, R::Nothing});
    ReportReplyTime(info.stationNo, 50);
    LINK_STATS s = statsOf(info.stationNo);
    ASSERT_EQ(s.goodExchanges, 1u);
    ASSERT_EQ(s.consecutiveFailures, 1u);

    ResetLinkStats();
    s = statsOf(info.stationNo);
    std::vector<quint32> expected(11, 0);
    expected.back() = 1; // consecutiveFailures
    EXPECT_EQ(counters(s), expected);
    EXPECT_EQ(s.replyTimeCount, 0u);
    EXPECT_EQ(s.replyTimeMin, 0u);
    EXPECT_EQ(s.replyTimeMax, 0u);
    EXPECT_EQ(s.replyTimeLast, 0u);
    EXPECT_EQ(s.replyTimeSumLow, 0u);
    // Figures start again from the first report after the reset.
    ReportReplyTime(info.stationNo, 80);
    EXPECT_EQ(statsOf(info.stationNo).replyTimeMin, 80u);
}

TEST_F(StatsTest, HostRecordSizeDecidesWhatIsFilled)
{
    ReportReplyTime(2, 40);
    RW_VAR onStation2 = request(7, 1, 1);
    onStation2.station = 2;
    queueRead(onStation2);
    exchange({R::Good, R::Good});

    // An older, shorter host record: only its prefix is written.
    constexpr quint32 kShort = offsetof(LINK_STATS, retries);
    LINK_STATS s;
    std::memset(&s, 0xAB, sizeof s);
    s.size = kShort;
    EXPECT_EQ(GetLinkStats(2, &s), int(kShort));
    EXPECT_EQ(s.size, kShort);
    EXPECT_EQ(s.goodReplies, 2u);
    EXPECT_EQ(s.rejected, 0u);
    EXPECT_EQ(s.retries, 0xABABABABu) << "beyond the host's size nothing is written";
    EXPECT_EQ(s.replyTimeCount, 0xABABABABu);

    // A size that ends inside a field fills whole fields only.
    std::memset(&s, 0xAB, sizeof s);
    s.size = offsetof(LINK_STATS, goodExchanges) + 2;
    EXPECT_EQ(GetLinkStats(2, &s), int(offsetof(LINK_STATS, goodExchanges)));
    EXPECT_EQ(s.goodExchanges, 0xABABABABu);

    // A newer, longer host record: the driver's fields, and the size it filled.
    struct Longer {
        LINK_STATS known;
        quint32 later[3];
    } l;
    std::memset(&l, 0xCD, sizeof l);
    l.known.size = sizeof l;
    EXPECT_EQ(GetLinkStats(2, &l.known), int(sizeof(LINK_STATS)));
    EXPECT_EQ(l.known.size, sizeof(LINK_STATS));
    EXPECT_EQ(l.known.replyTimeMean, 40u);
    EXPECT_EQ(l.later[0], 0xCDCDCDCDu);
    EXPECT_EQ(l.later[2], 0xCDCDCDCDu);

    // Too small to hold the size field, or no record: refused, nothing written.
    std::memset(&s, 0xAB, sizeof s);
    s.size = 3;
    EXPECT_EQ(GetLinkStats(2, &s), 0);
    EXPECT_EQ(s.size, 3u);
    EXPECT_EQ(s.goodReplies, 0xABABABABu);
    EXPECT_EQ(GetLinkStats(2, nullptr), 0);
}

} // namespace
