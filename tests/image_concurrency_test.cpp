// Screens reading and writing the image while replies are stored: a read
// never shows part of one stored reply or one write.
#include "core/instance/driver_lock.h"
#include "driver_fixture.h"

#include <atomic>
#include <thread>
#include <vector>

namespace
{

constexpr int kArea = 7;
constexpr int kFirst = 100;
constexpr int kWords = 32;
constexpr int kStores = 3000;
constexpr int kReads = 3000;
constexpr int kWrites = 1500;

// The payload of a reply that sets every word of the range to v.
QByteArray replyOf(quint16 v)
{
    const QByteArray word = QByteArray::number(v & 0xFF, 16).rightJustified(2, '0') +
                            QByteArray::number(v >> 8, 16).rightJustified(2, '0');
    return QByteArray("\x06\x02") + word.repeated(kWords).toUpper() +
           "\x03"
           "00";
}

class ConcurrencyTest : public DriverTest, public ::testing::WithParamInterface<int>
{
  protected:
    void SetUp() override
    {
        DriverTest::SetUp();
        info.multiStation = GetParam();
        info.writeMode = 0;
    }

    // Stores kStores replies the way the exchange thread does: the frame
    // at the head of sendQueue, the store under imageMutex.
    static void storeReplies(const std::atomic<bool> &go)
    {
        while (!go.load())
            std::this_thread::yield();
        Protocol head;
        head.dataPos = 2;
        head.dataLen = 4 * kWords;
        head.var = makeVar(kArea, kFirst, kWords, 1);
        for (int i = 1; i <= kStores; ++i) {
            QByteArray reply = replyOf(quint16(i * 7919));
            queueFrame(head);
            {
                DriverLock lock(PLC_driver.imageMutex);
                SaveToLocalDataErea(&reply);
            }
            dropHeadFrame();
        }
    }

    // Reads the range kReads times; counts reads whose words differ.
    static void readRange(const std::atomic<bool> &go, std::atomic<int> &torn)
    {
        while (!go.load())
            std::this_thread::yield();
        QString addr = QString::number(kFirst);
        QByteArray out;
        for (int i = 0; i < kReads; ++i) {
            GetRegisterData(nullptr, kArea, addr, 1, &out, kWords);
            for (int w = 1; w < kWords; ++w) {
                if (out.at(2 * w) != out.at(0) || out.at(2 * w + 1) != out.at(1)) {
                    ++torn;
                    break;
                }
            }
        }
    }

    // Screen writes of one value to the whole range.
    static void writeRange(const std::atomic<bool> &go, int seed)
    {
        while (!go.load())
            std::this_thread::yield();
        QString label = "w";
        QString addr = QString::number(kFirst);
        for (int i = 0; i < kWrites; ++i) {
            const quint16 v = quint16(seed + i * 31);
            QByteArray values;
            for (int w = 0; w < kWords; ++w)
                values.append(char(v & 0xFF)).append(char(v >> 8));
            SetRegisterData(label, kArea, addr, 1, &values, kWords, 0, seed);
        }
    }
};

TEST_P(ConcurrencyTest, ReadersNeverSeeHalfAStore)
{
    std::atomic<bool> go{false};
    std::atomic<int> torn{0};
    std::vector<std::thread> threads;
    threads.emplace_back(storeReplies, std::cref(go));
    for (int r = 0; r < 3; ++r)
        threads.emplace_back(readRange, std::cref(go), std::ref(torn));
    for (int w = 0; w < 2; ++w)
        threads.emplace_back(writeRange, std::cref(go), 1000 * (w + 1));
    go = true;
    for (std::thread &t : threads)
        t.join();
    EXPECT_EQ(torn.load(), 0);

    // The range ends up holding one value throughout.
    QString addr = QString::number(kFirst);
    QByteArray out;
    GetRegisterData(nullptr, kArea, addr, 1, &out, kWords);
    EXPECT_EQ(out, out.left(2).repeated(kWords));
    EXPECT_TRUE(PLC_driver.sendQueue.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(BothModes, ConcurrencyTest, ::testing::Values(0, 1),
                         [](const ::testing::TestParamInfo<int> &p) {
                             return p.param ? "PerStation" : "SingleStation";
                         });

} // namespace
