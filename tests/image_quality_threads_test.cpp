// A screen thread reads values with their quality while the exchange thread
// stores replies and now and then drops an exchange. Every reply stores one
// generation number in every word of the range, so one call's answer shows
// whether it mixed two replies, showed a reply not yet handed to DataCom as
// GOOD, or called GOOD a value its station has dropped an exchange since.
#include "driver_fixture.h"
#include "kit/replies.h"
#include "tarvik_quality.h"

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace
{

constexpr int kArea = 7;
constexpr int kFirst = 40;
constexpr int kWords = 16;
constexpr int kExchanges = 1500;
constexpr int kDropEvery = 7; // every seventh exchange loses its request's reply

quint16 wordAt(const QByteArray &values, int w)
{
    return quint16(quint8(values.at(2 * w)) | quint8(values.at(2 * w + 1)) << 8);
}

// The reply to a read request whose every word holds generation g: four
// hex characters a word, low byte first.
QByteArray replyOf(const Protocol &request, quint16 g)
{
    QByteArray r = goodReply(request);
    const QByteArray lo = QByteArray::number(g & 0xFF, 16).rightJustified(2, '0').toUpper();
    const QByteArray hi = QByteArray::number(g >> 8, 16).rightJustified(2, '0').toUpper();
    const QByteArray word = lo + hi;
    for (int w = 0; w < request.dataLen / 4; ++w)
        r.replace(request.dataPos + 4 * w, 4, word);
    r.replace(r.size() - 2, 2, sumChars(r, 2, r.size() - 3));
    return r;
}

// What the exchange thread has done, as the reader may rely on it.
struct Progress {
    // The generation whose reply is being handed to DataCom, set before the
    // call: no value can show a later one.
    std::atomic<int> sending{0};
    // The last generation DataCom took as good, set after the call.
    std::atomic<int> stored{0};
    // The generation stored last before the latest drop, set after the
    // DataCom call that dropped: a value of it or older is not GOOD once
    // this has been read.
    std::atomic<int> storedBeforeDrop{0};
    std::atomic<bool> running{true};
    // Calls the reader has finished.
    std::atomic<int> reads{0};

    // Lets the reader finish one call begun after the last event, so that
    // every state is looked at (the next exchange runs during later calls).
    void awaitRead() const
    {
        const int from = reads.load(std::memory_order_acquire);
        while (reads.load(std::memory_order_acquire) < from + 2)
            std::this_thread::yield();
    }
};

struct ReaderLog {
    int reads = 0;
    int good = 0;
    int uncertain = 0;
    std::vector<std::string> faults;

    void fault(const std::string &what)
    {
        if (faults.size() < 20)
            faults.push_back(what);
    }
};

void readWhileRunning(Progress &p, int station, ReaderLog &log)
{
    QString addr = QString::number(kFirst);
    while (p.running.load(std::memory_order_acquire) || log.reads == 0) {
        const int storedBefore = p.stored.load(std::memory_order_acquire);
        const int dropBefore = p.storedBeforeDrop.load(std::memory_order_acquire);
        QByteArray values;
        RANGE_QUALITY q{};
        q.size = sizeof q;
        const int r = GetRegisterDataQuality(kArea, addr, station, &values, kWords, &q);
        const int sendingAfter = p.sending.load(std::memory_order_acquire);
        ++log.reads;
        p.reads.fetch_add(1, std::memory_order_release);
        if (r != int(sizeof q) || values.size() < 2 * kWords) {
            log.fault("call returned " + std::to_string(r) + " with " +
                      std::to_string(values.size()) + " bytes");
            continue;
        }
        const int g = wordAt(values, 0);
        bool mixed = false;
        for (int w = 1; w < kWords; ++w)
            mixed = mixed || wordAt(values, w) != g;
        const std::string at = "read " + std::to_string(log.reads) + ", generation " +
                               std::to_string(g) + ", state " + std::to_string(q.state) + ": ";
        if (mixed)
            log.fault(at + "words of two replies in one answer");
        if (g > sendingAfter)
            log.fault(at + "a value no reply handed to DataCom held yet");
        if (q.state == TARVIK_QUALITY_GOOD) {
            ++log.good;
            if (g == 0 || g < storedBefore)
                log.fault(at + "GOOD with a value older than the last stored reply (" +
                          std::to_string(storedBefore) + ")");
            if (g <= dropBefore)
                log.fault(at + "GOOD although an exchange was dropped after it was stored");
            if (q.failures != 0)
                log.fault(at + "GOOD with " + std::to_string(q.failures) + " failures");
        } else if (q.state == TARVIK_QUALITY_UNCERTAIN) {
            ++log.uncertain;
        } else if (q.state != TARVIK_QUALITY_UNREAD || g != 0) {
            // Nothing but replies touches the range: never stored, or
            // stored and then dropped.
            log.fault(at + "a state no reply or drop leads to");
        }
    }
}

class QualityThreadsTest : public DriverTest, public ::testing::WithParamInterface<int>
{
  protected:
    void SetUp() override
    {
        DriverTest::SetUp();
        info.multiStation = GetParam();
        info.retryLimit = 0; // a lost reply drops the exchange
        queueRead(makeVar(kArea, kFirst, kWords, info.stationNo));
    }
};

TEST_P(QualityThreadsTest, OneCallNeverMixesRepliesOrCallsADroppedValueGood)
{
    Progress progress;
    ReaderLog log;
    std::thread reader(readWhileRunning, std::ref(progress), info.stationNo, std::ref(log));

    int generation = 0;
    int drops = 0;
    for (int i = 0; i < kExchanges; ++i) {
        const bool lose = i % kDropEvery == kDropEvery - 1;
        for (int guard = 0; guard < 4; ++guard) {
            Protocol *frame = ComCommunication();
            ASSERT_NE(frame, nullptr);
            const bool request = frame->dataLen > 0;
            QByteArray reply;
            if (request && !lose) {
                reply = replyOf(*frame, quint16(generation + 1));
                progress.sending.store(generation + 1, std::memory_order_release);
            } else if (!request) {
                reply = goodReply(*frame);
            }
            const int code = DataCom(&reply, reply.size())->result;
            if (request && !lose) {
                ASSERT_EQ(code, 1);
                progress.stored.store(++generation, std::memory_order_release);
            } else if (request) {
                ASSERT_NE(code, 1);
                ++drops;
                progress.storedBeforeDrop.store(generation, std::memory_order_release);
            }
            if (request)
                progress.awaitRead();
            if (PLC_driver.sendQueue.isEmpty())
                break;
        }
    }
    progress.running.store(false, std::memory_order_release);
    reader.join();

    EXPECT_TRUE(log.faults.empty())
        << log.faults.size()
        << " faults, first: " << (log.faults.empty() ? "" : log.faults.front());
    EXPECT_EQ(drops, kExchanges / kDropEvery);
    // Values were seen GOOD and, after drops, UNCERTAIN.
    EXPECT_GT(log.good, 0);
    EXPECT_GT(log.uncertain, 0);
    // After the last exchange (a good one) the range is the last reply's.
    QString addr = QString::number(kFirst);
    QByteArray values;
    RANGE_QUALITY q{};
    q.size = sizeof q;
    ASSERT_EQ(GetRegisterDataQuality(kArea, addr, info.stationNo, &values, kWords, &q),
              int(sizeof q));
    EXPECT_EQ(wordAt(values, kWords - 1), quint16(generation));
    EXPECT_EQ(q.state, TARVIK_QUALITY_GOOD);
}

INSTANTIATE_TEST_SUITE_P(BothModes, QualityThreadsTest, ::testing::Values(0, 1),
                         [](const ::testing::TestParamInfo<int> &p) {
                             return p.param ? "PerStation" : "SingleStation";
                         });

} // namespace
