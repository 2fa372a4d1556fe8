// Value quality: what a range's record says after each thing that can
// happen to its values, in link and relay mode, single- and multi-station.
#include "controller_model.h"
#include "driver_fixture.h"
#include "image/quality.h"
#include "kit/replies.h"
#include "tarvik_quality.h"

#include <chrono>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace
{

const char *stateName(quint32 state)
{
    switch (state) {
    case TARVIK_QUALITY_GOOD:
        return "good";
    case TARVIK_QUALITY_UNCERTAIN:
        return "uncertain";
    case TARVIK_QUALITY_UNCONFIRMED:
        return "unconfirmed";
    case TARVIK_QUALITY_LOST_WRITE:
        return "lost write";
    case TARVIK_QUALITY_UNREAD:
        return "unread";
    default:
        return "?";
    }
}

// Modes: relay or link, multi-station or single.
class Quality : public DriverTest, public ::testing::WithParamInterface<std::tuple<int, int>>
{
  protected:
    static constexpr int kStation = 4;

    void SetUp() override
    {
        DriverTest::SetUp();
        info.relayMode = std::get<0>(GetParam());
        info.multiStation = std::get<1>(GetParam());
        info.stationNo = kStation;
        info.localNode = 1;
        info.retryLimit = 0; // one failed reply drops the exchange
        info.writeMode = 2;
    }

    RANGE_QUALITY quality(int area, int address, int count)
    {
        QString text = addressText(area, address);
        RANGE_QUALITY q{};
        q.size = sizeof q;
        EXPECT_EQ(GetRegisterQuality(area, text, kStation, count, &q), int(sizeof q));
        return q;
    }

    std::string state(int area, int address, int count)
    {
        return stateName(quality(area, address, count).state);
    }

    // A read of the range, in the read list, run until it ends.
    int readBack(int area, int address, int count, const Answer &answer)
    {
        VAR_ITEM item{};
        item.areaType = quint8(area);
        item.station = kStation;
        item.addrText = addressText(area, address);
        item.count = count;
        QList<VAR_ITEM *> items{&item};
        ReCreatReadVarList(&items);
        Finished f;
        for (int i = 0; i < 20 && f.source != 0; ++i)
            f = runExchange(answer);
        return f.code;
    }

    int screenWrite(int area, int address, std::initializer_list<int> values)
    {
        QString label = QStringLiteral("w"), text = addressText(area, address);
        QByteArray v;
        for (int x : values) {
            if (area <= 6) {
                v.append(char(x));
            } else {
                v.append(char(x & 0xFF));
                v.append(char(x >> 8));
            }
        }
        return SetRegisterData(label, area, text, kStation, &v, int(values.size()), 2, 1);
    }

    // Sends every queued write with answer.
    void sendWrites(const Answer &answer)
    {
        for (int i = 0; i < 50 && !PLC_driver.writeList.isEmpty(); ++i)
            runExchange(answer);
    }

    Answer controller()
    {
        return [this](const Protocol &p) { return plc.answer(p.frame.left(p.sendLen)); };
    }
    static QByteArray silence(const Protocol &) { return QByteArray(); }

    // Stamps of one millisecond are ordered pessimistically; wait out the
    // millisecond so that what follows is later on the clock too.
    static void nextMillisecond() { std::this_thread::sleep_for(std::chrono::milliseconds(2)); }

    ControllerModel plc;
};

TEST_P(Quality, NeverReadIsUnreadWithoutAges)
{
    const RANGE_QUALITY q = quality(7, 10, 4);
    EXPECT_STREQ(stateName(q.state), "unread");
    EXPECT_EQ(q.states, 1u << TARVIK_QUALITY_UNREAD);
    EXPECT_EQ(q.units, 4u);
    EXPECT_EQ(q.oldestAgeMs, TARVIK_QUALITY_NO_AGE);
    EXPECT_EQ(q.newestAgeMs, TARVIK_QUALITY_NO_AGE);
    EXPECT_EQ(q.failures, 0u);
    EXPECT_EQ(state(1, 3, 5), "unread");
}

TEST_P(Quality, AGoodReadIsGoodAndAgesFromIt)
{
    ASSERT_EQ(readBack(7, 10, 4, controller()), 1);
    const RANGE_QUALITY q = quality(7, 10, 4);
    EXPECT_STREQ(stateName(q.state), "good");
    EXPECT_EQ(q.states, 1u << TARVIK_QUALITY_GOOD);
    EXPECT_LT(q.newestAgeMs, 1000u);
    EXPECT_LT(q.oldestAgeMs, 1000u);
    // Only what the reply stored: the word after the range was never read.
    EXPECT_EQ(state(7, 10, 5), "unread");
    // Ages come in whole milliseconds of a clock kept in 1/1024 s: within
    // two milliseconds of the time slept, never more than it.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_GE(quality(7, 10, 4).oldestAgeMs, 48u);
}

TEST_P(Quality, AStationThatDropsAnExchangeMakesItsValuesUncertainUntilReadAgain)
{
    ASSERT_EQ(readBack(7, 10, 4, controller()), 1);
    EXPECT_NE(readBack(7, 10, 4, silence), 1);
    RANGE_QUALITY q = quality(7, 10, 4);
    EXPECT_STREQ(stateName(q.state), "uncertain");
    EXPECT_EQ(q.failures, 1u);
    nextMillisecond();
    ASSERT_EQ(readBack(7, 10, 4, controller()), 1);
    q = quality(7, 10, 4);
    EXPECT_STREQ(stateName(q.state), "good");
    EXPECT_EQ(q.failures, 0u);
}

TEST_P(Quality, AnAcknowledgedWriteIsTheControllersValue)
{
    ASSERT_GT(screenWrite(7, 20, {0x1234, 0x5678}), 0);
    sendWrites(controller());
    EXPECT_EQ(plc.word(7, 20), 0x1234);
    EXPECT_EQ(state(7, 20, 2), "good");
    // Bits are recorded a byte at a time: a bit write confirms its bit's
    // value, but a byte no reply ever stored stays unread.
    ASSERT_GT(screenWrite(2, 9, {1}), 0);
    sendWrites(controller());
    EXPECT_EQ(state(2, 9, 1), "unread");
    ASSERT_EQ(readBack(2, 0, 16, controller()), 1);
    ASSERT_GT(screenWrite(2, 9, {0}), 0);
    ComCommunication();
    EXPECT_EQ(state(2, 9, 1), "unconfirmed");
    EXPECT_EQ(state(2, 8, 1), "good");
    sendWrites(controller());
    EXPECT_EQ(state(2, 8, 2), "good");
}

TEST_P(Quality, AWriteFrameOnItsWayIsUnconfirmed)
{
    ASSERT_EQ(readBack(7, 20, 2, controller()), 1);
    ASSERT_GT(screenWrite(7, 20, {0x1234}), 0);
    ComCommunication(); // built: the image shows it
    EXPECT_EQ(state(7, 20, 1), "unconfirmed");
    EXPECT_EQ(state(7, 21, 1), "good");
}

TEST_P(Quality, ADroppedWriteIsALostWriteUntilReadBack)
{
    ASSERT_EQ(readBack(7, 20, 2, controller()), 1);
    ASSERT_GT(screenWrite(7, 20, {0x1234}), 0);
    sendWrites(silence);
    ASSERT_TRUE(PLC_driver.writeList.isEmpty());
    const RANGE_QUALITY q = quality(7, 20, 2);
    EXPECT_STREQ(stateName(q.state), "lost write");
    EXPECT_EQ(q.states & (1u << TARVIK_QUALITY_UNCERTAIN), 1u << TARVIK_QUALITY_UNCERTAIN)
        << "the drop also makes the read word uncertain";
    nextMillisecond();
    ASSERT_EQ(readBack(7, 20, 2, controller()), 1);
    EXPECT_EQ(state(7, 20, 2), "good");
}

TEST_P(Quality, WritesPutThroughWhileTheLinkIsDownAreUnconfirmedThenLostWhenPurged)
{
    ASSERT_EQ(readBack(7, 20, 4, controller()), 1);
    // A failed reply leaves the link down: the next writes go into the image
    // at once.
    info.retryLimit = 1;
    ASSERT_EQ(step(silence), 0);
    ASSERT_TRUE(commFailedNow(PLC_driver));
    ASSERT_GT(screenWrite(7, 22, {0x4444}), 0);
    EXPECT_EQ(state(7, 22, 1), "unconfirmed");
    // The retry fails too: the exchange is dropped, the write purged.
    step(silence);
    ASSERT_TRUE(PLC_driver.writeList.isEmpty());
    EXPECT_EQ(state(7, 22, 1), "lost write");
    EXPECT_EQ(state(7, 20, 2), "uncertain");
}

TEST_P(Quality, ImageOnlyWritesAreUnconfirmed)
{
    info.writeMode = 0;
    ASSERT_EQ(readBack(7, 20, 2, controller()), 1);
    ASSERT_EQ(screenWrite(7, 20, {0x7777}), 1);
    EXPECT_EQ(state(7, 20, 1), "unconfirmed");
    EXPECT_EQ(state(7, 21, 1), "good");
    ASSERT_EQ(screenWrite(1, 3, {1, 0}), 1);
    EXPECT_EQ(state(1, 3, 2), "unread") << "never read and set by the host: unread is worse";
    EXPECT_NE(quality(1, 3, 2).states & (1u << TARVIK_QUALITY_UNCONFIRMED), 0u);
}

TEST_P(Quality, EachStationModeKeepsItsOwnQuality)
{
    ASSERT_EQ(readBack(7, 10, 2, controller()), 1);
    info.multiStation = !info.multiStation;
    EXPECT_EQ(state(7, 10, 2), "unread");
    info.multiStation = !info.multiStation;
    EXPECT_EQ(state(7, 10, 2), "good");
}

// The read list rebuilt while an exchange is under way: the reply stores
// the range of the frame it answers, and only that range becomes good.
TEST_P(Quality, ARebuildMidExchangeLeavesTheAnsweredRangeGoodAndTheNewOneUnread)
{
    VAR_ITEM first{};
    first.areaType = 7;
    first.station = kStation;
    first.addrText = QStringLiteral("10");
    first.count = 4;
    QList<VAR_ITEM *> items{&first};
    ReCreatReadVarList(&items);
    Protocol *p = ComCommunication();
    ASSERT_NE(p, nullptr);
    if (info.relayMode == 0) { // the probe first
        QByteArray ack = plc.answer(p->frame.left(p->sendLen));
        ASSERT_EQ(DataCom(&ack, ack.size())->result, 1);
        p = ComCommunication();
        ASSERT_NE(p, nullptr);
    }
    VAR_ITEM second = first;
    second.addrText = QStringLiteral("40");
    QList<VAR_ITEM *> rebuilt{&second};
    ReCreatReadVarList(&rebuilt);
    QByteArray reply = plc.answer(p->frame.left(p->sendLen));
    ASSERT_EQ(DataCom(&reply, reply.size())->result, 1);
    EXPECT_EQ(state(7, 10, 4), "good");
    EXPECT_EQ(state(7, 40, 4), "unread");
}

// The exported packing and store routines, called by a host with a pointer
// into the image, change its values like any host write: what they touch is
// the host's until read back.
TEST_P(Quality, HostWritesThroughTheRawImageRoutinesAreUnconfirmed)
{
    if (info.multiStation != 0)
        GTEST_SKIP() << "the routines take the single-station arrays";
    ASSERT_EQ(readBack(7, 0, 8, controller()), 1);
    ASSERT_EQ(readBack(2, 0, 16, controller()), 1);
    QByteArray word("\x01\x02", 2);
    SetWordToUS(2, PLC_driver.wordArea7, &word, 1);
    EXPECT_EQ(state(7, 2, 1), "unconfirmed");
    EXPECT_EQ(state(7, 3, 5), "good");
    QByteArray bit("\x01", 1);
    SetBitToUC(3, PLC_driver.bitArea2 + 1, &bit, 1); // bit 11 of area 2
    EXPECT_EQ(state(2, 11, 1), "unconfirmed");
    EXPECT_EQ(state(2, 0, 11), "good");
    EXPECT_EQ(state(2, 12, 4), "good");
    // A reply stored by the host's own call, not judged by DataCom.
    const Protocol *p = ComCommunication();
    ASSERT_NE(p, nullptr);
    if (info.relayMode == 0) {
        QByteArray ack = plc.answer(p->frame.left(p->sendLen));
        ASSERT_EQ(DataCom(&ack, ack.size())->result, 1);
        p = ComCommunication();
        ASSERT_NE(p, nullptr);
    }
    QByteArray reply = plc.answer(p->frame.left(p->sendLen));
    SaveToLocalDataErea(&reply);
    EXPECT_EQ(state(2, 0, 16), "unread");
}

// A write queued while the link is up is put into the image when framed,
// unless the link has failed by then; in multi-station mode another
// station's drop leaves it queued, so it is framed while the link is down
// and neither path puts it through. Acknowledged, its values are the
// controller's: the image shows them and calls them good.
TEST_P(Quality, AnAcknowledgedWriteTheImageNeverTookIsShownAndGood)
{
    if (info.multiStation == 0)
        GTEST_SKIP() << "a single-station drop purges every write";
    ASSERT_EQ(readBack(7, 20, 2, controller()), 1);
    // The next exchange, with another station, is under way when the
    // screen writes.
    VAR_ITEM other{};
    other.areaType = 7;
    other.station = 9;
    other.addrText = QStringLiteral("40");
    other.count = 1;
    QList<VAR_ITEM *> items{&other};
    ReCreatReadVarList(&items);
    ASSERT_NE(ComCommunication(), nullptr);
    ASSERT_FALSE(commFailedNow(PLC_driver));
    ASSERT_GT(screenWrite(7, 20, {0x4321}), 0);
    EXPECT_EQ(state(7, 20, 1), "good") << "not framed yet: the image still shows the read value";
    ASSERT_EQ(step(silence) >= 0, true); // station 9 drops; the write stays queued
    ASSERT_TRUE(commFailedNow(PLC_driver));
    ASSERT_EQ(PLC_driver.writeList.size(), 1);
    sendWrites(controller());
    ASSERT_EQ(plc.word(7, 20), 0x4321);
    QString text = QStringLiteral("20");
    QByteArray shown;
    GetRegisterData(nullptr, 7, text, kStation, &shown, 1);
    EXPECT_EQ(toHex(shown), "21 43");
    EXPECT_EQ(state(7, 20, 1), "good");
}

INSTANTIATE_TEST_SUITE_P(LinkRelaySingleMulti, Quality,
                         ::testing::Combine(::testing::Values(0, 1), ::testing::Values(0, 1)),
                         [](const ::testing::TestParamInfo<std::tuple<int, int>> &p) {
                             return std::string(std::get<0>(p.param) ? "relay" : "link") +
                                    (std::get<1>(p.param) ? "_multi" : "_single");
                         });

// The reply store's fillings of quality records against the plain one, over
// every length up to a few steps of eight and every start, with guards on
// both sides: the same records, and nothing outside them. Each filling the
// target builds is run: the one the store uses and the portable one by
// eights (the store's own on a target without a vector path).
TEST(QualityRecords, FillingByTheWidestPathEqualsThePlainOne)
{
    using Fill = void (*)(quint64 *, qint64, quality::Stamp);
    const std::pair<const char *, Fill> fills[] = {
        {"the store's", quality::stampRecords},
        {"by eights", quality::stampRecordsByEights},
    };
    constexpr quint64 kGuard = 0xA5A5A5A5A5A5A5A5ull;
    for (const auto &[name, fill] : fills) {
        for (int start = 0; start < 4; ++start) {
            for (int n = 0; n <= 70; ++n) {
                std::vector<quint64> plain(size_t(n + 8), kGuard), wide(size_t(n + 8), kGuard);
                const quality::Stamp stamp = 0x0000123456789ABCull + quint64(n);
                quality::stampRecordsPlain(plain.data() + start, n, stamp);
                fill(wide.data() + start, n, stamp);
                ASSERT_EQ(wide, plain) << name << ", start " << start << ", " << n << " records";
                for (int i = 0; i < n + 8; ++i)
                    ASSERT_EQ(plain[size_t(i)], i >= start && i < start + n ? stamp : kGuard);
            }
        }
    }
}

} // namespace
