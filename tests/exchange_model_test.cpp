// Whole exchanges against the in-process controller model: the image follows
// the controller's memory, writes land in it, faults are retried or dropped.
#include "controller_model.h"
#include "driver_fixture.h"

#include <QtCore/QVector>

#include <ostream>

namespace
{

using Fault = FaultInjector::Fault;

// The text is the address as the host gives it, and its number base depends on the area: "12" in
// area 1 is bit 18, while "10" in area 5 is 10.
struct Variable {
    int area;
    const char *text;
    int count;
};

class ModelTest : public DriverTest
{
  protected:
    void SetUp() override
    {
        DriverTest::SetUp();
        info.localNode = 1;
        info.retryLimit = 3;
        items.clear();
    }

    void TearDown() override
    {
        qDeleteAll(items);
        DriverTest::TearDown();
    }

    int buildReadList(std::initializer_list<Variable> vars, int station = 1)
    {
        for (const Variable &v : vars) {
            auto *item = new VAR_ITEM{};
            item->areaType = quint8(v.area);
            item->station = quint8(station);
            item->addrText = QString::fromLatin1(v.text);
            item->count = v.count;
            items.append(item);
        }
        return ReCreatReadVarList(&items);
    }

    // One whole frame: the model answers what ComCommunication hands out.
    int step()
    {
        // Gives -1 when nothing was to be sent, which stays apart from 0 (failed, same frame
        // again), 1 (good) and the drop codes.
        Protocol *p = ComCommunication();
        if (!p)
            return -1;
        QByteArray reply = plc.answer(p->frame.left(p->sendLen));
        return DataCom(&reply, reply.size())->result;
    }

    // Runs frames until the read list has been served once after a reset
    // (cycleDone), or the limit is reached; returns the frames run.
    int runCycle(int limit = 1000)
    {
        // Both resets matter. While cycleDone is set the driver does not count, and a count left
        // over would end the cycle early. A failed reply sends the count back to 0, so with
        // lasting faults only the limit stops the loop.
        info.cycleDone = 0;
        givenCyclePos(0);
        int frames = 0;
        while (frames < limit && (info.cycleDone == 0 || !PLC_driver.sendQueue.isEmpty())) {
            step();
            ++frames;
        }
        return frames;
    }

    QByteArray image(int area, const char *text, int count, int station = 1)
    {
        QString t = QString::fromLatin1(text);
        QByteArray out;
        EXPECT_EQ(GetRegisterData(nullptr, area, t, station, &out, count), 1);
        return out;
    }

    // What the controller holds for a range, in the image's value format.
    QByteArray controller(int area, int start, int count) const
    {
        QByteArray out;
        // Areas 0 to 6 give one byte per bit, the others two bytes per word, low byte first:
        // 0xBEEF becomes EF BE.
        if (area <= 6) {
            for (int v : plc.bits(area, start, count))
                out.append(char(v));
        } else {
            for (int w : plc.words(area, start, count)) {
                out.append(char(w & 0xFF));
                out.append(char(w >> 8));
            }
        }
        return out;
    }

    ControllerModel plc;
    QList<VAR_ITEM *> items;
};

TEST_F(ModelTest, RoadOfOneCyclicWordRead)
{
    for (int i = 0; i < 8; ++i)
        plc.setWord(7, 10 + i, quint16(0x1100 + i));
    ASSERT_EQ(buildReadList({{7, "10", 8}}), 1);

    // This frame is only looked at, not given to the model. Until DataCom takes a reply,
    // ComCommunication hands out the same frame again, so step() below answers this very probe and
    // the model counts one.
    Protocol *probe = ComCommunication();
    ASSERT_NE(probe, nullptr);
    EXPECT_EQ(probe->frame, QByteArray(1, '\x05'));
    EXPECT_EQ(PLC_driver.source, 0);
    EXPECT_EQ(info.frameTotal, 2);
    EXPECT_EQ(step(), 1);
    EXPECT_EQ(info.frameIndex, 1);
    Protocol *request = ComCommunication();
    EXPECT_EQ(request->sendLen, 11);
    // Eight words are 16 bytes or 32 hex characters; the other 5 characters frame them.
    EXPECT_EQ(request->replyLen, 37);
    EXPECT_EQ(step(), 1);
    EXPECT_EQ(PLC_driver.current.address, 10);
    EXPECT_EQ(PLC_driver.cyclePos, 1);
    EXPECT_EQ(image(7, "10", 1), QByteArray("\x00\x11", 2));
    EXPECT_EQ(image(7, "10", 8), controller(7, 10, 8));
    EXPECT_EQ(plc.frames(ControllerModel::Frame::Probe), 1);
    EXPECT_EQ(plc.frames(ControllerModel::Frame::WordRead), 1);
}

class ModelFormats : public ModelTest, public ::testing::WithParamInterface<int>
{
};

TEST_P(ModelFormats, PolledRangesEqualTheControllersMemory)
{
    info.relayMode = GetParam();
    // 37 is odd, so the 256 bytes all differ and a reply stored at a wrong address shows. The cast
    // wraps: byte 7 gets 270 - 256 = 14.
    for (int a = 0; a < 256; ++a)
        plc.setByte(a, quint8(a * 37 + 11));
    buildReadList({{0, "3", 20},
                   {1, "12", 9},
                   {2, "0", 16},
                   {5, "10", 30},
                   {6, "1", 2},
                   {7, "2", 12},
                   {8, "40", 5},
                   {9, "0", 3},
                   {9, "7", 2}});
    runCycle();
    EXPECT_EQ(image(0, "3", 20), controller(0, 3, 20));
    EXPECT_EQ(image(1, "12", 9), controller(1, 18, 9));
    EXPECT_EQ(image(2, "0", 16), controller(2, 0, 16));
    EXPECT_EQ(image(5, "10", 30), controller(5, 10, 30));
    EXPECT_EQ(image(6, "1", 2), controller(6, 1, 2));
    EXPECT_EQ(image(7, "2", 12), controller(7, 2, 12));
    EXPECT_EQ(image(8, "40", 5), controller(8, 40, 5));
    EXPECT_EQ(image(9, "0", 3), controller(9, 0, 3));
    EXPECT_EQ(image(9, "7", 2), controller(9, 7, 2));
    EXPECT_EQ(plc.frames(ControllerModel::Frame::Invalid), 0);
}

TEST_P(ModelFormats, ScreenWritesLandInTheController)
{
    info.relayMode = GetParam();
    info.writeMode = 2;
    info.blockSize = 4;
    // Bits 4 to 7 start as 1, so a bit write that replaced the whole byte would show. Bits 1 and 3
    // are set below: 0xF0 + 0x02 + 0x08 = 0xFA.
    plc.setByte(0xA4, 0xF0);
    QString label = "w", text = "22", bitText = "1";
    // The length is spelled out because the literal holds zero bytes, where the constructor would
    // otherwise stop. The words are 0x1234, 0xABCD, 1, 2 and 3.
    QByteArray words("\x34\x12\xCD\xAB\x01\x00\x02\x00\x03\x00", 10);
    EXPECT_GT(SetRegisterData(label, 7, text, 0, &words, 5, 2, 1), 0);
    QByteArray bits("\x01\x00\x01", 3); // bits 1..3 of area 2: set, clear, set
    EXPECT_GT(SetRegisterData(label, 2, bitText, 0, &bits, 3, 2, 2), 0);
    for (int i = 0; i < 64 && (!PLC_driver.writeList.isEmpty() || !PLC_driver.sendQueue.isEmpty());
         ++i)
        step();
    EXPECT_TRUE(PLC_driver.writeList.isEmpty());
    EXPECT_EQ(controller(7, 22, 5), words);
    EXPECT_EQ(plc.byte(0xA4), 0xF0 | 0x02 | 0x08);
    // No read list exists here, so the image got these words from the write and not from a poll.
    EXPECT_EQ(image(7, "22", 5), words);
}

INSTANTIATE_TEST_SUITE_P(LinkAndRelay, ModelFormats, ::testing::Values(0, 1));

TEST_F(ModelTest, FaultIsRetriedOnTheSameFrame)
{
    plc.setWord(8, 3, 0xBEEF);
    buildReadList({{8, "3", 1}});
    // Both damaged replies hit the probe, and two failures stay within the limit of 3, so the
    // third probe gets through.
    plc.faults().forceNext(Fault::Corrupt, 2);
    EXPECT_EQ(step(), 0); // the probe's ACK was damaged
    EXPECT_EQ(step(), 0);
    EXPECT_EQ(plc.faults().injected(Fault::Corrupt), 2);
    EXPECT_EQ(step(), 1);
    EXPECT_EQ(step(), 1);
    EXPECT_EQ(image(8, "3", 1), QByteArray("\xEF\xBE", 2));
    EXPECT_EQ(plc.frames(ControllerModel::Frame::Probe), 3);
    // A good reply does not clear the count.
    EXPECT_EQ(info.retryCount, 2);
}

struct DropCase {
    Fault fault;
    int expected; // code of the dropped exchange, owner kind 0
};

void PrintTo(const DropCase &c, std::ostream *os)
{
    *os << FaultInjector::name(c.fault) << " -> " << c.expected;
}

class ModelDrops : public ModelTest, public ::testing::WithParamInterface<DropCase>
{
};

TEST_P(ModelDrops, PersistentFaultDropsTheExchange)
{
    const DropCase c = GetParam();
    info.retryLimit = 1;
    plc.setWord(8, 3, 0x4242);
    buildReadList({{8, "3", 1}});
    step(); // probe answered
    // Set only after the probe is answered, so both faults strike the request frame. With a limit
    // of 1 the first failure gives 0 and the second drops the exchange.
    plc.faults().forceNext(c.fault, 2);
    EXPECT_EQ(step(), 0);
    EXPECT_EQ(step(), c.expected);
    EXPECT_EQ(plc.faults().injected(c.fault), 2);
    EXPECT_TRUE(PLC_driver.sendQueue.isEmpty());
    EXPECT_EQ(image(8, "3", 1), QByteArray(2, '\0'));
    // The next exchange is clean and brings the value in.
    runCycle();
    EXPECT_EQ(image(8, "3", 1), QByteArray("\x42\x42", 2));
}

// The tens tell the failure: 40 no reply, 70 wrong length, 10 wrong content. The owner kind plus
// one is added, here 0 + 1.
INSTANTIATE_TEST_SUITE_P(Kinds, ModelDrops,
                         ::testing::Values(DropCase{Fault::NoReply, 41}, DropCase{Fault::Short, 71},
                                           DropCase{Fault::Long, 71}, DropCase{Fault::Corrupt, 11},
                                           DropCase{Fault::BadChecksum, 11}));

TEST_F(ModelTest, MultiStationRepliesGoToTheirStation)
{
    info.multiStation = 1;
    plc.setWord(7, 5, 0x0A0B);
    buildReadList({{7, "5", 1}}, 4);
    runCycle();
    EXPECT_EQ(image(7, "5", 1, 4), QByteArray("\x0B\x0A", 2));
    EXPECT_EQ(image(7, "5", 1, 5), QByteArray(2, '\0'));
    EXPECT_EQ(PLC_driver.wordArea7[5], 0); // the single-station image is untouched
}

TEST_F(ModelTest, OneShotReadIsReportedThroughTheCallback)
{
    // Static so that the lambda can use it without a capture; cleared because a repeated run in
    // the same process would find the old statuses.
    static QVector<int> statuses;
    statuses.clear();
    RegistCallBackFuncIntf([](int, int, int, int status) { statuses.append(status); }, 0);
    // Five words in blocks of 2 give 2 + 2 + 1, hence the 3 returned below. The callback comes
    // once, after the last block.
    info.blockSize = 2;
    plc.setWord(9, 1, 7);
    RW_VAR once;
    once.ownerKind = 3;
    once.ownerId = 12;
    once.nodeId = info.localNode;
    once.areaType = 9;
    once.addrText = "0";
    once.count = 5;
    EXPECT_EQ(AddListOnceReadVar(&once, 0), 3);
    for (int i = 0; i < 20 && statuses.isEmpty(); ++i)
        step();
    EXPECT_EQ(statuses, QVector<int>{1});
    EXPECT_TRUE(PLC_driver.onceList.isEmpty());
    EXPECT_EQ(image(9, "0", 5), controller(9, 0, 5));
}

} // namespace
