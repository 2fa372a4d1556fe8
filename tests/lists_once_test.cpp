// The one-shot read queue: cutting into blocks, de-duplication per
// requester, the queue limit and mode 1.
#include "driver_fixture.h"

#include <climits>
#include <utility>
#include <vector>

namespace
{

using Ranges = std::vector<std::pair<int, int>>; // address, count

Ranges queued()
{
    Ranges out;
    for (const RW_VAR &v : qAsConst(PLC_driver.onceList))
        out.emplace_back(v.address, v.count);
    return out;
}

RW_VAR onceRead(int area, const char *text, int count, int ownerId = 1)
{
    RW_VAR v;
    v.ownerKind = 2;
    v.ownerId = ownerId;
    v.areaType = area;
    v.addrText = text;
    v.count = count;
    v.station = 7;
    return v;
}

struct SplitCase {
    const char *name;
    int blockSize;
    int area;
    const char *text;
    int count;
    Ranges expected;
};

class OnceQueue : public DriverTest
{
};

TEST_F(OnceQueue, SplitsIntoBlocks)
{
    const SplitCase cases[] = {
        {"words", 32, 7, "100", 70, {{100, 32}, {132, 32}, {164, 6}}},
        {"words exact", 32, 8, "0", 64, {{0, 32}, {32, 32}}},
        {"bits in bytes", 2, 1, "15", 30, {{16, 2}, {32, 2}, {48, 1}}},
        {"whole byte one more", 32, 0, "0", 8, {{0, 2}}},
        {"bit count 0 one byte", 32, 6, "13", 0, {{8, 1}}},
        {"word count 0 nothing", 32, 9, "13", 0, {}},
        {"negative count nothing", 32, 0, "3", -1, {}},
        {"negative word count nothing", 32, 7, "3", -40, {}},
        {"block size 0 nothing", 0, 7, "10", 4, {}},
        {"negative block size nothing", -2, 0, "10", 4, {}},
        {"beyond int range not built", 32, 7, "2147483640", 100, {{2147483640, 32}}},
    };
    for (const SplitCase &c : cases) {
        SCOPED_TRACE(c.name);
        resetDriver();
        info.blockSize = c.blockSize;
        RW_VAR var = onceRead(c.area, c.text, c.count);
        var.aux1 = 5;
        var.aux2 = 6;
        EXPECT_EQ(AddListOnceReadVar(&var, 0), int(c.expected.size()));
        EXPECT_EQ(queued(), c.expected);
        for (const RW_VAR &q : qAsConst(PLC_driver.onceList)) {
            EXPECT_EQ(q.ownerKind, 2);
            EXPECT_EQ(q.ownerId, 1);
            EXPECT_EQ(q.areaType, c.area);
            EXPECT_EQ(q.addrText, c.text);
            EXPECT_EQ(q.aux1, 0);
            EXPECT_EQ(q.aux2, 0);
        }
        EXPECT_EQ(var.aux1, 0);
        EXPECT_EQ(var.aux2, 0);
        if (!c.expected.empty()) {
            EXPECT_EQ(var.address, c.expected.back().first);
            EXPECT_EQ(var.count, c.expected.back().second);
        }
    }
}

TEST_F(OnceQueue, SameRequesterQueuedOnceOtherRequestersAgain)
{
    RW_VAR first = onceRead(7, "100", 70);
    EXPECT_EQ(AddListOnceReadVar(&first, 0), 3);
    EXPECT_EQ(first.address, 164);
    EXPECT_EQ(first.count, 6);

    RW_VAR again = onceRead(7, "100", 70);
    EXPECT_EQ(AddListOnceReadVar(&again, 0), 3);

    RW_VAR otherId = onceRead(7, "100", 70, 2);
    EXPECT_EQ(AddListOnceReadVar(&otherId, 0), 6);

    RW_VAR otherKind = onceRead(7, "100", 70);
    otherKind.ownerKind = 3;
    EXPECT_EQ(AddListOnceReadVar(&otherKind, 0), 9);

    // Overlapping but different blocks are queued.
    RW_VAR shifted = onceRead(7, "101", 70);
    EXPECT_EQ(AddListOnceReadVar(&shifted, 0), 12);
}

TEST_F(OnceQueue, HeadCountsAsWaiting)
{
    RW_VAR first = onceRead(7, "10", 4);
    AddListOnceReadVar(&first, 0);
    RW_VAR head = PLC_driver.onceList.first();
    PLC_driver.onceList.clear();
    AddListOnceReadVar(&head, 1);
    RW_VAR other = onceRead(7, "50", 4);
    AddListOnceReadVar(&other, 1);

    RW_VAR same = onceRead(7, "10", 4);
    EXPECT_EQ(AddListOnceReadVar(&same, 0), 2);
}

TEST_F(OnceQueue, StationFromSettingsInSingleStationMode)
{
    info.stationNo = 3;
    RW_VAR single = onceRead(7, "10", 4);
    AddListOnceReadVar(&single, 0);
    EXPECT_EQ(single.station, 3);
    EXPECT_EQ(PLC_driver.onceList.last().station, 3);

    info.multiStation = 1;
    RW_VAR multi = onceRead(7, "10", 4);
    AddListOnceReadVar(&multi, 0);
    EXPECT_EQ(multi.station, 7);
    EXPECT_EQ(PLC_driver.onceList.last().station, 7);
}

TEST_F(OnceQueue, InvalidTextQueuesNothingAndKeepsTheRecord)
{
    RW_VAR waiting = onceRead(7, "1", 1);
    AddListOnceReadVar(&waiting, 1);
    RW_VAR bad = onceRead(2, "", 4);
    bad.aux1 = 9;
    bad.address = 77;
    EXPECT_EQ(AddListOnceReadVar(&bad, 0), 0);
    EXPECT_EQ(PLC_driver.onceList.size(), 1);
    EXPECT_EQ(bad.aux1, 9);
    EXPECT_EQ(bad.address, 77);
    EXPECT_EQ(bad.station, 7);
}

TEST_F(OnceQueue, AreaAboveNineUsesTheRecordsAddress)
{
    RW_VAR var = onceRead(12, "7", 40);
    var.address = 500;
    EXPECT_EQ(AddListOnceReadVar(&var, 0), 2);
    EXPECT_EQ(queued(), (Ranges{{500, 32}, {532, 8}}));

    RW_VAR top = onceRead(12, "7", 100);
    top.address = INT_MAX - 40;
    EXPECT_EQ(AddListOnceReadVar(&top, 0), 4);
    EXPECT_EQ(PLC_driver.onceList.at(2).address, INT_MAX - 40);
    EXPECT_EQ(PLC_driver.onceList.at(3).address, INT_MAX - 8);
}

// A count beyond the area is cut to the area's size before the split.
TEST_F(OnceQueue, HugeCountsAreCutToTheArea)
{
    struct Variant {
        int area;
        const char *text;
        int size;
    };
    const Variant variants[] = {
        {3, "0", 4096}, {5, "0", 256}, {7, "0", 10000}, {8, "0", 256}, {13, "0", 10000}};
    info.blockSize = 1;
    for (const Variant &v : variants) {
        SCOPED_TRACE("area " + std::to_string(v.area));
        resetDriver();
        RW_VAR exact = onceRead(v.area, v.text, v.size);
        const int expected = std::min(AddListOnceReadVar(&exact, 0), 1024);
        const Ranges expectedRanges = queued();
        resetDriver();
        RW_VAR huge = onceRead(v.area, v.text, INT_MAX);
        EXPECT_EQ(AddListOnceReadVar(&huge, 0), expected);
        EXPECT_EQ(queued(), expectedRanges);
        // The record ends on the last block even where the queue was full.
        EXPECT_EQ(huge.address, exact.address);
        EXPECT_EQ(huge.count, exact.count);
    }
}

TEST_F(OnceQueue, LimitOf1024ExceptInMode1)
{
    for (int i = 0; i < 1023; ++i) {
        RW_VAR v = onceRead(7, "0", 1, 100 + i);
        ASSERT_EQ(AddListOnceReadVar(&v, 1), i + 1);
    }
    RW_VAR split = onceRead(7, "100", 70);
    EXPECT_EQ(AddListOnceReadVar(&split, 0), 1024);
    EXPECT_EQ(PLC_driver.onceList.last().address, 100);
    EXPECT_EQ(split.address, 164);
    EXPECT_EQ(split.count, 6);

    RW_VAR unconditional = onceRead(2, "", -5);
    EXPECT_EQ(AddListOnceReadVar(&unconditional, 1), 1025);
    EXPECT_EQ(AddListOnceReadVar(&unconditional, 1), 1026);
    // Mode 1 copies the record as it is: nothing parsed, nothing changed.
    const RW_VAR &last = PLC_driver.onceList.last();
    EXPECT_EQ(last.addrText, "");
    EXPECT_EQ(last.count, -5);
    EXPECT_EQ(last.station, 7);
}

TEST_F(OnceQueue, WithoutSettingsOnlyMode1Works)
{
    SetComInfo(nullptr);
    RW_VAR var = onceRead(7, "10", 4);
    var.aux1 = 3;
    EXPECT_EQ(AddListOnceReadVar(&var, 0), 0);
    EXPECT_TRUE(PLC_driver.onceList.isEmpty());
    EXPECT_EQ(var.aux1, 3);
    EXPECT_EQ(var.station, 7);
    EXPECT_EQ(AddListOnceReadVar(&var, 1), 1);
    EXPECT_EQ(AddListOnceReadVar(nullptr, 0), 0);
    EXPECT_EQ(AddListOnceReadVar(nullptr, 1), 0);
}

} // namespace
