// The write queue: coalescing behind the head, the queue limit and mode 1.
#include "driver_fixture.h"

#include <thread>
#include <vector>

namespace
{

class WriteQueue : public DriverTest
{
  protected:
    static RW_VAR write(int area, int address, int count, int station, const char *value)
    {
        RW_VAR v = makeVar(area, address, count, station);
        v.rwFlag = 1;
        v.data = QByteArray(value);
        return v;
    }

    static QByteArray dataAt(int i) { return PLC_driver.writeList.at(i).data; }
};

TEST_F(WriteQueue, WaitingWriteOfTheSameRangeIsReplacedInPlace)
{
    RW_VAR a = write(7, 100, 2, 1, "A");
    RW_VAR b = write(7, 200, 1, 1, "B");
    RW_VAR c = write(7, 300, 1, 1, "C");
    AddListWriteVar(&a, 0);
    AddListWriteVar(&b, 0);
    AddListWriteVar(&c, 0);

    RW_VAR newer = write(7, 200, 1, 1, "B2");
    newer.ownerKind = 3;
    newer.ownerId = 44;
    newer.label = "screen";
    newer.addrText = "200";
    newer.nodeId = 6;
    EXPECT_EQ(AddListWriteVar(&newer, 0), 3);
    EXPECT_EQ(dataAt(0), "A");
    EXPECT_EQ(dataAt(2), "C");
    // Every field comes from the new write, owner included.
    const RW_VAR &e = PLC_driver.writeList.at(1);
    EXPECT_EQ(e.data, "B2");
    EXPECT_EQ(e.ownerKind, 3);
    EXPECT_EQ(e.ownerId, 44);
    EXPECT_EQ(e.label, "screen");
    EXPECT_EQ(e.addrText, "200");
    EXPECT_EQ(e.nodeId, 6);
    // The caller's record is not changed.
    EXPECT_EQ(newer.data, "B2");
    EXPECT_EQ(newer.address, 200);
}

TEST_F(WriteQueue, TheHeadIsNeverReplaced)
{
    RW_VAR a = write(7, 100, 2, 1, "A");
    AddListWriteVar(&a, 0);
    RW_VAR again = write(7, 100, 2, 1, "A2");
    // A queue of one: appended behind the head, both are sent.
    EXPECT_EQ(AddListWriteVar(&again, 0), 2);
    // Two entries: the head is not looked at, the second one is replaced.
    RW_VAR third = write(7, 100, 2, 1, "A3");
    EXPECT_EQ(AddListWriteVar(&third, 0), 2);
    EXPECT_EQ(dataAt(0), "A");
    EXPECT_EQ(dataAt(1), "A3");
}

TEST_F(WriteQueue, MatchNeedsStationAreaAddressAndCount)
{
    RW_VAR head = write(9, 0, 1, 1, "H");
    RW_VAR waiting = write(7, 200, 2, 1, "W");
    AddListWriteVar(&head, 0);
    AddListWriteVar(&waiting, 0);
    const RW_VAR others[] = {write(7, 200, 2, 2, "station"), write(8, 200, 2, 1, "area"),
                             write(7, 201, 2, 1, "address"), write(7, 200, 1, 1, "count")};
    int expected = 2;
    for (RW_VAR other : others) {
        SCOPED_TRACE(other.data.constData());
        EXPECT_EQ(AddListWriteVar(&other, 0), ++expected);
    }
    EXPECT_EQ(dataAt(1), "W");
}

TEST_F(WriteQueue, FirstOfTwoEqualWaitingEntriesIsReplaced)
{
    RW_VAR head = write(9, 0, 1, 1, "H");
    RW_VAR first = write(7, 5, 1, 1, "1");
    RW_VAR second = write(7, 5, 1, 1, "2");
    AddListWriteVar(&head, 0);
    AddListWriteVar(&first, 1);
    AddListWriteVar(&second, 1);
    RW_VAR newer = write(7, 5, 1, 1, "N");
    EXPECT_EQ(AddListWriteVar(&newer, 0), 3);
    EXPECT_EQ(dataAt(1), "N");
    EXPECT_EQ(dataAt(2), "2");
}

TEST_F(WriteQueue, LimitOf1024ExceptInMode1)
{
    for (int i = 0; i < 1024; ++i) {
        RW_VAR v = write(7, i, 1, 1, "v");
        ASSERT_EQ(AddListWriteVar(&v, 0), i + 1);
    }
    RW_VAR extra = write(7, 5000, 1, 1, "x");
    EXPECT_EQ(AddListWriteVar(&extra, 0), 1024);
    EXPECT_EQ(PLC_driver.writeList.last().address, 1023);

    // A full queue still takes a write that replaces a waiting one.
    RW_VAR replacing = write(7, 500, 1, 1, "r");
    EXPECT_EQ(AddListWriteVar(&replacing, 0), 1024);
    EXPECT_EQ(dataAt(500), "r");

    // Mode 1 appends beyond the limit and never coalesces.
    RW_VAR unconditional = write(7, 500, 1, 1, "u");
    EXPECT_EQ(AddListWriteVar(&unconditional, 1), 1025);
    EXPECT_EQ(AddListWriteVar(&unconditional, 1), 1026);
    EXPECT_EQ(dataAt(500), "r");
    EXPECT_EQ(dataAt(1025), "u");
}

TEST_F(WriteQueue, WorksWithoutSettingsAndIgnoresNull)
{
    SetComInfo(nullptr);
    RW_VAR v = write(7, 1, 1, 1, "v");
    EXPECT_EQ(AddListWriteVar(&v, 0), 1);
    EXPECT_EQ(AddListWriteVar(nullptr, 0), 0);
    EXPECT_EQ(AddListWriteVar(nullptr, 1), 0);
    EXPECT_EQ(PLC_driver.writeList.size(), 1);
}

// Writers, one-shot readers and a read list rebuild at the same time: every
// change of the lists happens under the list lock, so nothing is lost.
TEST_F(WriteQueue, ConcurrentCallersLoseNothing)
{
    constexpr int kPerThread = 2000;
    std::vector<std::thread> threads;
    for (int t = 0; t < 3; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < kPerThread; ++i) {
                RW_VAR v = makeVar(7, t * kPerThread + i, 1);
                AddListWriteVar(&v, 1);
            }
        });
    }
    threads.emplace_back([] {
        for (int i = 0; i < kPerThread; ++i) {
            RW_VAR v = makeVar(7, 0, 1);
            v.ownerId = i;
            v.addrText = QString::number(i % 9000);
            AddListOnceReadVar(&v, 1);
        }
    });
    threads.emplace_back([] {
        VAR_ITEM item{};
        item.areaType = 7;
        item.addrText = "10";
        item.count = 100;
        QList<VAR_ITEM *> items{&item};
        for (int i = 0; i < 200; ++i)
            ReCreatReadVarList(&items);
    });
    for (std::thread &t : threads)
        t.join();
    EXPECT_EQ(PLC_driver.writeList.size(), 3 * kPerThread);
    EXPECT_EQ(PLC_driver.onceList.size(), kPerThread);
    EXPECT_EQ(PLC_driver.readList.size(), 4);
}

} // namespace
