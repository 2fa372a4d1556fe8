// A screen thread reads the statistics and the journal while the exchange
// thread runs: every entry it gets is whole, the entries it gets are a run
// without gaps ending with the newest, and the counters only grow.
#include "driver_fixture.h"
#include "kit/replies.h"

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace
{

// A probe entry, or a link read request entry whose frame check sum holds.
bool wholeEntry(const JOURNAL_ENTRY &e)
{
    if (e.size != sizeof(JOURNAL_ENTRY))
        return false;
    // A one-byte frame is the probe, 0x05, sent as frame 0 of an exchange; the request follows as
    // frame 1.
    if (e.sentLength == 1)
        return e.sentKept == 1 && e.sent[0] == 0x05 && e.frameIndex == 0;
    if (e.sentLength != 11 || e.sentKept != 11 || e.sent[0] != 0x02 || e.frameIndex != 1)
        return false;
    // Bytes 1 to 8 are summed and compared with the two sum characters at 9 and 10, so an entry
    // mixed from two different requests is likely to fail here.
    const QByteArray f(reinterpret_cast<const char *>(e.sent), 11);
    return sumChars(f, 1, 8) == f.mid(9, 2) && e.replyKept == qMin(e.replyLength, 64);
}

// Filled by the reader thread alone and without a lock, so the test may look at it only after the
// join.
struct ReaderLog {
    int rounds = 0;
    int entriesSeen = 0;
    std::vector<std::string> faults;
};

void readWhileRunning(const std::atomic<bool> &running, int station, ReaderLog &log)
{
    std::vector<JOURNAL_ENTRY> entries(TARVIK_JOURNAL_ENTRIES);
    quint32 lastGood = 0;
    quint32 lastSequence = 0;
    // The second condition forces one full round even if the exchanges end before this thread
    // first runs.
    while (running.load(std::memory_order_acquire) || log.rounds == 0) {
        LINK_STATS s{};
        s.size = sizeof s;
        GetLinkStats(station, &s);
        if (s.goodExchanges < lastGood)
            log.faults.push_back("goodExchanges went down");
        lastGood = s.goodExchanges;

        // Set again each round because the previous call has written over the buffer.
        entries[0].size = sizeof(JOURNAL_ENTRY);
        const int n = GetExchangeJournal(entries.data(), int(entries.size()));
        for (int i = 0; i < n; ++i) {
            const JOURNAL_ENTRY &e = entries[std::size_t(i)];
            if (!wholeEntry(e))
                log.faults.push_back("torn entry " + std::to_string(e.sequence));
            // Entries come oldest first, so each sequence number is one above its neighbour's and
            // the newest is at n - 1.
            if (i > 0 && e.sequence != entries[std::size_t(i) - 1].sequence + 1)
                log.faults.push_back("gap before " + std::to_string(e.sequence));
        }
        if (n > 0) {
            const quint32 newest = entries[std::size_t(n) - 1].sequence;
            // The signed difference survives wraparound: from 0xFFFFFFFE to 2 it is 4, not a step
            // back.
            if (qint32(newest - lastSequence) < 0)
                log.faults.push_back("newest entry went back to " + std::to_string(newest));
            lastSequence = newest;
        }
        log.entriesSeen += n;
        ++log.rounds;
    }
}

class ThreadsTest : public DriverTest
{
};

TEST_F(ThreadsTest, ReaderSeesWholeEntriesWhileExchangesRun)
{
    // High enough that no exchange is dropped, so each lost reply counts as one retry.
    info.retryLimit = 1000000;
    queueRead(makeVar(7, 0, 8));
    queueRead(makeVar(7, 8, 8));
    // Must come before the reader starts, or the reader would report goodExchanges going down.
    ResetLinkStats();

    std::atomic<bool> running{true};
    ReaderLog log;
    std::thread reader(readWhileRunning, std::cref(running), info.stationNo, std::ref(log));

    int good = 0;
    int failed = 0;
    for (int i = 0; i < 3000; ++i) {
        // Every fifth reply is lost; the frame goes out again.
        const bool lose = i % 5 == 4;
        Protocol *p = ComCommunication();
        ASSERT_NE(p, nullptr);
        QByteArray r = lose ? QByteArray() : goodReply(*p, char('0' + i % 10));
        const int result = DataCom(&r, r.size())->result;
        (result == 0 ? failed : good) += 1;
        if (i % 100 == 0)
            ReportReplyTime(info.stationNo, quint32(i));
    }
    running.store(false, std::memory_order_release);
    reader.join();

    EXPECT_TRUE(log.faults.empty())
        << log.faults.size()
        << " faults, first: " << (log.faults.empty() ? "" : log.faults.front());
    EXPECT_GT(log.rounds, 0);
    LINK_STATS s{};
    s.size = sizeof s;
    GetLinkStats(info.stationNo, &s);
    EXPECT_EQ(s.goodReplies, quint32(good));
    EXPECT_EQ(s.noReply, quint32(failed));
    // The last pass, i = 2999, loses its reply too, so a retry has to be counted when the failure
    // is handled, not when the next frame goes out.
    EXPECT_EQ(s.retries, quint32(failed));
    // Reports are made at i = 0, 100, ... 2900, which makes 30.
    EXPECT_EQ(s.replyTimeCount, 30u);
}

} // namespace

TEST_F(ThreadsTest, ResetWhileExchangesRunLeavesAConsistentZero)
{
    info.retryLimit = 1000000;
    queueRead(makeVar(7, 0, 8));
    std::atomic<bool> running{true};
    int resets = 0;
    std::thread resetter([&] {
        // Resets at least once, however late the thread starts.
        while (running.load(std::memory_order_acquire) || resets == 0) {
            ResetLinkStats();
            ReportReplyTime(info.stationNo, 5);
            ++resets;
        }
    });
    for (int i = 0; i < 2000; ++i)
        step([i](const Protocol &p) { return i % 7 == 3 ? QByteArray() : goodReply(p); });
    running.store(false, std::memory_order_release);
    resetter.join();
    EXPECT_GT(resets, 0);

    // Finish the exchange in progress, then count from a fresh zero.
    while (!PLC_driver.sendQueue.isEmpty())
        step([](const Protocol &p) { return goodReply(p); });
    // Also clears the reply time the resetter reported after its last reset, hence the zero
    // replyTimeCount below.
    ResetLinkStats();
    for (int i = 0; i < 10; ++i)
        runExchange([](const Protocol &p) { return goodReply(p); });
    LINK_STATS s{};
    s.size = sizeof s;
    GetLinkStats(info.stationNo, &s);
    EXPECT_EQ(s.goodExchanges, 10u);
    // Ten exchanges with two good replies each, one to the probe and one to the request.
    EXPECT_EQ(s.goodReplies, 20u);
    EXPECT_EQ(s.noReply, 0u);
    EXPECT_EQ(s.retries, 0u);
    EXPECT_EQ(s.replyTimeCount, 0u);
}
