// The screens' reads and writes: GetRegisterData and SetRegisterData.
#include "driver_fixture.h"

#include <climits>

namespace
{

class AccessTest : public DriverTest
{
  protected:
    int get(int areaType, const char *addr, QByteArray *out, int count, int station = 0)
    {
        QString text = addr;
        return GetRegisterData(nullptr, areaType, text, station, out, count);
    }
    int set(int areaType, const char *addr, const QByteArray &values, int count, int station = 0)
    {
        QString label = "lbl";
        QString text = addr;
        QByteArray v = values;
        return SetRegisterData(label, areaType, text, station, &v, count, 3, 44);
    }
    struct Piece {
        int address;
        int count;
        const char *data;
    };
    void expectQueued(const std::vector<Piece> &pieces)
    {
        const QList<RW_VAR> &q = PLC_driver.writeList;
        ASSERT_EQ(q.size(), int(pieces.size()));
        for (size_t i = 0; i < pieces.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(q[int(i)].address, pieces[i].address);
            EXPECT_EQ(q[int(i)].count, pieces[i].count);
            EXPECT_EQ(toHex(q[int(i)].data), pieces[i].data);
        }
    }
};

TEST_F(AccessTest, ReadsServeTheImage)
{
    QByteArray out;
    EXPECT_EQ(get(1, "0", &out, 16), 1);
    EXPECT_EQ(out, QByteArray(16, '\0'));

    PLC_driver.wordArea7[5] = 0x1234;
    PLC_driver.wordArea7[6] = 0xABCD;
    out = QByteArray(10, 'x');
    EXPECT_EQ(get(7, "5", &out, 3), 1);
    EXPECT_EQ(toHex(out), "34 12 CD AB 00 00 78 78 78 78");

    // Bit addresses of areas 0..4 are word and hex digit: "1A" is bit 26.
    PLC_driver.bitArea3[3] = 0x04;
    out.clear();
    EXPECT_EQ(get(3, "1A", &out, 2), 1);
    EXPECT_EQ(toHex(out), "01 00");

    // A whole-area read and one far larger give the area, no more.
    EXPECT_EQ(get(7, "0", &out, INT_MAX), 1);
    EXPECT_EQ(out.size(), 20000);
    EXPECT_EQ(get(6, "200", &out, INT_MAX), 1);
    EXPECT_EQ(out.size(), 20000); // not truncated
    EXPECT_EQ(out.left(56), QByteArray(56, '\0'));
}

TEST_F(AccessTest, RefusedReads)
{
    QByteArray out("keep");
    EXPECT_EQ(get(2, "", &out, 4), 0); // empty bit address text
    EXPECT_EQ(get(7, "-3", &out, 4), 0);
    EXPECT_EQ(get(10, "0", &out, 4), 1);
    EXPECT_EQ(get(-1, "0", &out, 4), 1);
    EXPECT_EQ(get(7, "0", &out, -5), 1);
    EXPECT_EQ(get(7, "0", &out, 0), 1);
    EXPECT_EQ(out, QByteArray("keep"));
    EXPECT_EQ(get(7, "0", nullptr, 4), 0);

    SetComInfo(nullptr);
    EXPECT_EQ(get(7, "0", &out, 2), 0);
    EXPECT_EQ(out, QByteArray("keep"));
}

TEST_F(AccessTest, ImageOnlyWrites)
{
    info.writeMode = 0;
    EXPECT_EQ(set(7, "20", hexBytes("34 12 78 56"), 2), 1);
    EXPECT_EQ(PLC_driver.wordArea7[20], 0x1234);
    EXPECT_EQ(PLC_driver.wordArea7[21], 0x5678);
    EXPECT_TRUE(PLC_driver.writeList.isEmpty());

    EXPECT_EQ(set(0, "1", hexBytes("01 02 01"), 3), 1); // bits 1..3
    EXPECT_EQ(PLC_driver.bitArea0[0], 0x0A);

    // The part inside the area lands; the rest is dropped.
    EXPECT_EQ(set(9, "255", hexBytes("11 11 22 22"), 2), 1);
    EXPECT_EQ(PLC_driver.wordArea9[255], 0x1111);
    EXPECT_EQ(PLC_driver.extendIndex.size(), 0);

    EXPECT_EQ(set(10, "0", hexBytes("01"), 1), 1);
    EXPECT_EQ(set(7, "-1", hexBytes("01 01"), 1), 0);
    EXPECT_EQ(set(7, "30", hexBytes("01 01"), -1), 1);
    EXPECT_EQ(PLC_driver.wordArea7[30], 0);
}

TEST_F(AccessTest, ControllerWritesAreCutIntoPieces)
{
    info.writeMode = 2;
    info.blockSize = 4;
    info.relayMode = 0;
    info.localNode = 9;
    info.stationNo = 6;
    QByteArray sixteen = hexBytes("00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F");
    EXPECT_EQ(set(7, "10", sixteen, 10, 77), 3);
    expectQueued({{10, 4, "00 01 02 03 04 05 06 07"},
                  {14, 4, "08 09 0A 0B 0C 0D 0E 0F"},
                  {18, 2, "00 00 00 00"}});
    const RW_VAR &r = PLC_driver.writeList.first();
    EXPECT_EQ(r.ownerKind, 3);
    EXPECT_EQ(r.ownerId, 44);
    EXPECT_EQ(r.rwFlag, 1);
    EXPECT_EQ(r.relayMode, 0);
    EXPECT_EQ(r.nodeId, 9);
    EXPECT_EQ(r.label, QString("lbl"));
    EXPECT_EQ(r.addrText, QString("10"));
    EXPECT_EQ(r.areaType, 7);
    EXPECT_EQ(r.station, 6); // the argument 77 counts only with several stations
    EXPECT_EQ(r.aux1, 0);
    EXPECT_EQ(r.aux2, 0);
    // While the link works the image waits for the write to be sent.
    EXPECT_EQ(PLC_driver.wordArea7[10], 0);

    setWriteList({});
    EXPECT_EQ(set(8, "0", sixteen, 8), 2);
    expectQueued({{0, 4, "00 01 02 03 04 05 06 07"}, {4, 4, "08 09 0A 0B 0C 0D 0E 0F"}});

    setWriteList({});
    EXPECT_EQ(set(5, "20", hexBytes("01 00"), 3), 3);
    expectQueued({{20, 1, "01"}, {21, 1, "00"}, {22, 1, "00"}});

    setWriteList({});
    info.multiStation = 1;
    EXPECT_EQ(set(8, "0", sixteen, 1, 77), 1);
    EXPECT_EQ(PLC_driver.writeList.first().station, 77);
}

TEST_F(AccessTest, ControllerWritesWhileTheLinkIsDown)
{
    info.writeMode = 2;
    info.blockSize = 2;
    setCommFailed(PLC_driver, true);
    EXPECT_EQ(set(8, "1", hexBytes("11 11 22 22 33 33"), 3), 2);
    EXPECT_EQ(PLC_driver.wordArea8[1], 0x1111);
    EXPECT_EQ(PLC_driver.wordArea8[2], 0x2222);
    EXPECT_EQ(PLC_driver.wordArea8[3], 0x3333);
}

struct RefusedWrite {
    const char *name;
    int blockSize, relayMode, areaType;
    const char *addr;
    int count;
    int queued; // -1: refused with result 0
};

TEST_F(AccessTest, ControllerWritesRefusedOrClipped)
{
    const RefusedWrite cases[] = {
        {"count 0", 4, 0, 7, "0", 0, -1},
        {"negative count", 4, 0, 7, "0", -2, -1},
        {"unknown area", 4, 0, 10, "0", 2, -1},
        {"negative address", 4, 0, 7, "-4", 2, -1},
        {"block size 0", 0, 0, 7, "0", 2, -1},
        {"negative block size", -3, 0, 7, "0", 2, -1},
        {"block size 0, bits", 0, 0, 0, "0", 2, -1},
        // A word at 64 lies past the link frame's one-byte address.
        {"link cannot carry the second piece", 4, 0, 7, "60", 8, -1},
        {"link cannot carry a bit", 4, 0, 0, "47F", 2, -1}, // bits 767, 768
        // Pieces are no longer than a relay frame carries, in either mode.
        {"link block longer than a frame", 200, 0, 8, "0", 200, 2},
        {"relay carries the same write", 4, 1, 7, "60", 8, 2},
        {"relay carries the bits", 4, 1, 0, "47F", 2, 2},
        {"clipped to the area", 4, 1, 8, "250", 10, 2},
        {"wholly outside the area", 4, 1, 8, "256", 10, -1},
        // 10,000 words in relay pieces of 116 words, the most one frame carries.
        {"huge count cut to the area", 4096, 1, 7, "0", INT_MAX, 87},
    };
    for (const RefusedWrite &c : cases) {
        SCOPED_TRACE(c.name);
        resetDriver();
        info.writeMode = 2;
        info.blockSize = c.blockSize;
        info.relayMode = c.relayMode;
        setCommFailed(PLC_driver, true); // a refused write must not reach the image either
        const int result = set(c.areaType, c.addr, QByteArray(64, 1), c.count);
        if (c.queued < 0) {
            EXPECT_EQ(result, 0);
            EXPECT_TRUE(PLC_driver.writeList.isEmpty());
            EXPECT_EQ(PLC_driver.wordArea7[60], 0);
            EXPECT_EQ(PLC_driver.bitArea0[95], 0);
            EXPECT_EQ(PLC_driver.wordArea8[0], 0);
        } else {
            EXPECT_EQ(result, c.queued);
            EXPECT_EQ(PLC_driver.writeList.size(), c.queued);
        }
    }
}

TEST_F(AccessTest, ClippedPiecesEndAtTheArea)
{
    info.writeMode = 2;
    info.blockSize = 4;
    info.relayMode = 1;
    EXPECT_EQ(set(8, "250", QByteArray(20, char(0xEE)), 10), 2);
    expectQueued({{250, 4, "EE EE EE EE EE EE EE EE"}, {254, 2, "EE EE EE EE"}});
}

TEST_F(AccessTest, BlockSizeNearTheIntLimitMakesOnePiece)
{
    info.writeMode = 2;
    info.blockSize = INT_MAX;
    info.relayMode = 1;
    EXPECT_EQ(set(8, "3", QByteArray("\x01\x02\x03\x04", 4), 2), 1);
    expectQueued({{3, 2, "01 02 03 04"}});
}

TEST_F(AccessTest, NoSettingsOrNoValues)
{
    QString label, text = "0";
    EXPECT_EQ(SetRegisterData(label, 7, text, 0, nullptr, 1, 0, 0), 0);
    SetComInfo(nullptr);
    QByteArray v = hexBytes("01 01");
    EXPECT_EQ(SetRegisterData(label, 7, text, 0, &v, 1, 0, 0), 0);
    RW_VAR w = makeVar(7, 0, 1);
    w.data = v;
    WriteDataToLocal(&w);
    WriteDataToLocal(nullptr);
    EXPECT_EQ(PLC_driver.wordArea7[0], 0);
    EXPECT_TRUE(PLC_driver.writeList.isEmpty());
}

// A screen write that does not fit whole in the write queue is refused
// whole: result 0, nothing queued, nothing in the image (even while the link
// is down, when queued pieces are shown at once). Pieces that replace a
// waiting write need no entry of their own.
struct QueueLimitCase {
    const char *name;
    int waiting;  // entries queued before, the head included
    int area;     // of the screen write
    int count;    // bits or words, one piece each
    int replaced; // how many of its pieces replace a waiting write
    bool fits;
};

// CTest names the test by this: what the case is, not its bytes.
void PrintTo(const QueueLimitCase &c, std::ostream *os)
{
    *os << c.name;
}

class WriteQueueLimit : public AccessTest,
                        public ::testing::WithParamInterface<std::tuple<QueueLimitCase, int>>
{
};

TEST_P(WriteQueueLimit, ScreenWriteFitsWholeOrIsRefusedWhole)
{
    const QueueLimitCase &c = std::get<0>(GetParam());
    info.multiStation = std::get<1>(GetParam());
    info.writeMode = 2;
    info.blockSize = 1;
    info.relayMode = 1; // a link frame could not reach every bit of area 5
    info.stationNo = 3;
    const int station = 3; // the queued writes' station in both modes
    setCommFailed(PLC_driver, true);

    // Waiting writes to area 9, then to the first `replaced` units of the
    // screen write's range (one piece each).
    for (int i = 0; i < c.waiting - c.replaced; ++i) {
        RW_VAR v = makeVar(9, i % 256, 1 + i / 256, station);
        AddListWriteVar(&v, 1);
    }
    for (int i = 0; i < c.replaced; ++i) {
        RW_VAR v = makeVar(c.area, i, 1, station);
        v.data = QByteArray(c.area <= 6 ? 1 : 2, '\0');
        AddListWriteVar(&v, 1);
    }
    ASSERT_EQ(PLC_driver.writeList.size(), c.waiting);

    const QByteArray values(2 * c.count, char(1));
    const int needed = c.count - c.replaced;
    const int result = set(c.area, "0", values, c.count, station);
    if (c.fits) {
        EXPECT_EQ(result, c.waiting + needed);
        EXPECT_EQ(PLC_driver.writeList.size(), c.waiting + needed);
        EXPECT_EQ(PLC_driver.writeList.last().data, QByteArray(c.area <= 6 ? 1 : 2, char(1)));
    } else {
        EXPECT_EQ(result, 0);
        EXPECT_EQ(PLC_driver.writeList.size(), c.waiting);
    }
    // The last unit of the write, in the image.
    QByteArray shown;
    const QString last = QString::number(c.count - 1);
    get(c.area, last.toLatin1().constData(), &shown, 1, station);
    EXPECT_EQ(shown,
              c.fits ? values.left(c.area <= 6 ? 1 : 2) : QByteArray(c.area <= 6 ? 1 : 2, '\0'));
}

INSTANTIATE_TEST_SUITE_P(
    LimitAndOnePast, WriteQueueLimit,
    ::testing::Combine(
        ::testing::Values(QueueLimitCase{"bits_at_the_limit", 0, 5, 256, 0, true},
                          QueueLimitCase{"bits_of_an_almost_full_queue", 768, 5, 256, 0, true},
                          QueueLimitCase{"one_bit_past_the_limit", 769, 5, 256, 0, false},
                          QueueLimitCase{"words_at_the_limit", 1000, 8, 24, 0, true},
                          QueueLimitCase{"one_word_past_the_limit", 1001, 8, 24, 0, false},
                          QueueLimitCase{"replacing_pieces_need_no_entry", 1002, 8, 24, 2, true},
                          QueueLimitCase{"one_past_with_replacing_pieces", 1003, 8, 24, 2, false},
                          QueueLimitCase{"one_word_in_a_full_queue", 1024, 8, 1, 0, false},
                          QueueLimitCase{"one_word_replacing_in_a_full_queue", 1024, 8, 1, 1, true},
                          QueueLimitCase{"more_pieces_than_the_queue_holds", 0, 7, 1025, 0, false}),
        ::testing::Values(0, 1)),
    [](const ::testing::TestParamInfo<std::tuple<QueueLimitCase, int>> &info) {
        return std::string(std::get<0>(info.param).name) +
               (std::get<1>(info.param) != 0 ? "_multi" : "_single");
    });

// One host-built write meeting a full queue keeps its outcome: not queued,
// the returned size unchanged.
TEST_F(AccessTest, HostBuiltWriteAtTheLimitIsNotQueued)
{
    for (int i = 0; i < 1024; ++i) {
        RW_VAR v = makeVar(8, i % 256, 1 + i / 256);
        AddListWriteVar(&v, 1);
    }
    RW_VAR extra = makeVar(7, 5000, 1);
    EXPECT_EQ(AddListWriteVar(&extra, 0), 1024);
    EXPECT_EQ(PLC_driver.writeList.size(), 1024);
    EXPECT_EQ(PLC_driver.writeList.last().areaType, 8);
}

} // namespace
