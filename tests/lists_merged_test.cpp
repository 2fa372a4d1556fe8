// The merged multi-station read list (MergeStationReads): which requests a
// rebuild makes of the screens' variables, in which order, and when the
// setting takes effect.
#include "core/instance/tarvik.h"
#include "driver_fixture.h"
#include "tarvik_merge.h"

#include <ostream>
#include <vector>

namespace
{

struct Item {
    int station;
    int area;
    const char *text;
    int count;
};

// The part of a list record that the layout cases compare. The fields a request takes from the
// template and from the opening item are checked in a test of their own further down.
struct Request {
    int station;
    int area;
    // In the bit areas of the cases the address counts bits while the count is in bytes: {1, 1,
    // 40, 3} begins at bit 40 and covers bytes 5 to 7.
    int address;
    int count;

    bool operator==(const Request &o) const
    {
        return station == o.station && area == o.area && address == o.address && count == o.count;
    }
};

std::ostream &operator<<(std::ostream &os, const Request &r)
{
    return os << "{" << r.station << ", " << r.area << ", " << r.address << ", " << r.count << "}";
}

struct BuildCase {
    const char *name;
    // Upper bound of a merged request, in words or, for bit areas, bytes. With 32, words 10/4 and
    // 30/2 span 32 - 10 = 22 and merge, while 10/4 and 40/4 would span 34 and stay apart. It is
    // not the only bound: a block of 200 still gives 120 and 8 words.
    int blockSize;
    std::vector<Item> items;
    std::vector<Request> merged;
};

std::ostream &operator<<(std::ostream &os, const BuildCase &c)
{
    return os << c.name;
}

class MergedBuild : public DriverTest
{
  protected:
    // The base set-up runs first so that these two settings are written last. The merge setting
    // matters only with multiStation on, and localNode 3 is the nodeId the template test expects.
    void SetUp() override
    {
        DriverTest::SetUp();
        info.multiStation = 1;
        info.localNode = 3;
    }

    void TearDown() override
    {
        qDeleteAll(items_);
        items_.clear();
        DriverTest::TearDown();
    }

    // Rebuilds the driver's list from fresh items and returns the rebuild's answer. The fixture
    // owns the items: they stay alive until the next build or TearDown, so a test may build
    // several times.
    int build(const std::vector<Item> &items)
    {
        qDeleteAll(items_);
        items_.clear();
        for (const Item &i : items) {
            auto *item = new VAR_ITEM{};
            item->station = quint8(i.station);
            item->areaType = quint8(i.area);
            item->addrText = QString::fromLatin1(i.text);
            // The size is read before the append, so labels count from 0 in host order and show
            // which item opened a request.
            item->label = QStringLiteral("item %1").arg(items_.size());
            item->count = i.count;
            items_.append(item);
        }
        return ReCreatReadVarList(&items_);
    }

    static std::vector<Request> requests()
    {
        std::vector<Request> out;
        for (const RW_VAR &r : PLC_driver.readList)
            out.push_back({r.station, r.areaType, r.address, r.count});
        return out;
    }

    QList<VAR_ITEM *> items_;
};

class MergedBuildCases : public MergedBuild, public ::testing::WithParamInterface<BuildCase>
{
};

TEST_P(MergedBuildCases, GivesTheMergedRequestsInOrder)
{
    const BuildCase &c = GetParam();
    info.blockSize = c.blockSize;
    // Has to come before the build, because a change of the setting leaves a list already built as
    // it is.
    MergeStationReads(1);
    EXPECT_EQ(build(c.items), int(c.merged.size()));
    EXPECT_EQ(requests(), c.merged);
}

// Area 7 is reached by a link frame up to word 63, area 8 up to word 127;
// areas 0..4 name a bit as word and hex digit ("12A": bit 202).
const BuildCase kCases[] = {
    {"WordsWithinTheBlockMerge", 32, {{3, 8, "10", 4}, {3, 8, "12", 6}}, {{3, 8, 10, 8}}},
    {"AGapIsReadWithinTheBlock", 32, {{3, 8, "10", 4}, {3, 8, "30", 2}}, {{3, 8, 10, 22}}},
    {"BeyondTheBlockTwoRequests",
     32,
     {{3, 8, "10", 4}, {3, 8, "40", 4}},
     {{3, 8, 10, 4}, {3, 8, 40, 4}}},
    {"ExactlyTheBlockMergesOneMoreOpens",
     8,
     {{1, 8, "0", 4}, {1, 8, "4", 4}, {1, 8, "8", 1}},
     {{1, 8, 0, 8}, {1, 8, 8, 1}}},
    {"ALongVariableStaysCutIntoBlocks",
     32,
     {{3, 7, "100", 70}, {3, 7, "100", 70}},
     {{3, 7, 100, 32}, {3, 7, 132, 32}, {3, 7, 164, 6}}},
    {"StationsAscendingAreasAscending",
     32,
     {{4, 9, "0", 1}, {3, 8, "5", 1}, {4, 8, "0", 1}, {3, 8, "0", 1}, {4, 0, "0", 1}},
     {{3, 8, 0, 6}, {4, 0, 0, 1}, {4, 8, 0, 1}, {4, 9, 0, 1}}},
    {"EqualRangesOfTwoStationsStayApart",
     32,
     {{1, 8, "0", 2}, {2, 8, "0", 2}, {1, 8, "0", 2}},
     {{1, 8, 0, 2}, {2, 8, 0, 2}}},
    // Bits in bytes: 3/5 and 6/4 are bytes 0..1, 9/3 byte 1, 40/1 byte 5,
    // 48/8 bytes 6..7 (a variable ending on a byte reads one more).
    {"BitsMergeInBytes",
     4,
     {{1, 1, "3", 5}, {1, 1, "6", 4}, {1, 1, "9", 3}, {1, 1, "28", 1}, {1, 1, "30", 8}},
     {{1, 1, 0, 2}, {1, 1, 40, 3}}},
    {"ABitVariableOfNoBitsStillReadsItsByte", 32, {{2, 2, "11", 0}}, {{2, 2, 16, 1}}},
    {"WithinTheLinkReachNotMergedWithBeyond",
     32,
     {{1, 7, "60", 2}, {1, 7, "62", 4}, {1, 7, "70", 2}},
     {{1, 7, 60, 2}, {1, 7, 62, 10}}},
    {"NoMoreThanALinkFrameCarries",
     200,
     {{1, 8, "0", 60}, {1, 8, "60", 60}, {1, 8, "120", 8}},
     {{1, 8, 0, 120}, {1, 8, 120, 8}}},
    {"AreasAboveNineMergeAfterTheOthers",
     32,
     {{1, 12, "8", 3}, {1, 12, "5", 3}, {1, 9, "0", 1}},
     {{1, 9, 0, 1}, {1, 12, 5, 6}}},
    {"AnEmptyBitAddressIsSkipped", 32, {{1, 0, "", 2}, {1, 8, "4", 2}}, {{1, 8, 4, 2}}},
};

// The case name becomes part of the test's name, so it must be unique and made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Layouts, MergedBuildCases, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<BuildCase> &info) {
                             return std::string(info.param.name);
                         });

TEST_F(MergedBuild, AMergedRequestIsTheTemplateWithTheTextsOfTheItemThatOpenedIt)
{
    info.relayMode = 1;
    MergeStationReads(1);
    // The host gives word 20 first, yet the blocks are ordered by address, so item 1 at word 10
    // opens the request and item 0 only extends it. Together they span 22 - 10 = 12 words, which
    // the block size in force has to allow.
    build({{5, 8, "20", 2}, {5, 8, "10", 2}});
    ASSERT_EQ(PLC_driver.readList.size(), 1);
    const RW_VAR &r = PLC_driver.readList.first();
    EXPECT_EQ(r.label, QStringLiteral("item 1"));
    EXPECT_EQ(r.addrText, QStringLiteral("10"));
    EXPECT_EQ(r.ownerKind, 0);
    EXPECT_EQ(r.ownerId, -1);
    EXPECT_EQ(r.rwFlag, 0);
    EXPECT_EQ(r.relayMode, 1);
    EXPECT_EQ(r.nodeId, 3);
    EXPECT_EQ(r.aux1, 0);
    EXPECT_EQ(r.aux2, 0);
    EXPECT_TRUE(r.data.isEmpty());
}

TEST_F(MergedBuild, TheSettingTakesEffectAtTheNextRebuild)
{
    const std::vector<Item> items = {{1, 8, "0", 2}, {1, 8, "2", 2}};
    EXPECT_EQ(build(items), 2);
    // The call answers with the setting it replaces, here 0, not with the new one.
    EXPECT_EQ(MergeStationReads(1), 0);
    EXPECT_EQ(PLC_driver.readList.size(), 2) << "the list in place stays as built";
    EXPECT_EQ(build(items), 1);
    EXPECT_EQ(MergeStationReads(0), 1);
    EXPECT_EQ(PLC_driver.readList.size(), 1);
    EXPECT_EQ(build(items), 2);
}

TEST_F(MergedBuild, OnlyZeroAndOneChangeTheSetting)
{
    EXPECT_EQ(MergeStationReads(-1), 0);
    EXPECT_EQ(MergeStationReads(1), 0);
    // 2 only asks: it returns the 1 set by the line before and leaves it in force, as the next
    // call confirms.
    EXPECT_EQ(MergeStationReads(2), 1);
    EXPECT_EQ(MergeStationReads(-1), 1);
    EXPECT_EQ(MergeStationReads(0), 1);
    EXPECT_EQ(MergeStationReads(7), 0);
}

// With multiStation 0 the setting must change nothing. The items mix stations, bit and word areas
// and a variable longer than a block.
TEST_F(MergedBuild, TheSingleStationBuildIsTheSameEitherWay)
{
    info.multiStation = 0;
    const std::vector<Item> items = {
        {1, 8, "40", 4}, {2, 8, "0", 2}, {1, 0, "3", 5}, {1, 0, "12", 9}, {3, 7, "100", 70}};
    build(items);
    const std::vector<Request> plain = requests();
    MergeStationReads(1);
    build(items);
    EXPECT_EQ(requests(), plain);
}

TEST_F(MergedBuild, ARebuildRestartsTheCycleAsThePlainOneDoes)
{
    MergeStationReads(1);
    // Both cycle values start away from zero, so the zeros expected below can only come from the
    // rebuild.
    info.cycleDone = 1;
    givenCyclePos(5);
    EXPECT_EQ(build({{1, 8, "0", 2}}), 1);
    EXPECT_EQ(info.cycleDone, 0);
    EXPECT_EQ(PLC_driver.cyclePos, 0);
}

} // namespace
