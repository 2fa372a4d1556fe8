// Building the cyclic read list from the host's screen variables.
#include "core/instance/driver_lock.h"
#include "driver_fixture.h"
#include "lists/address_digits.h"
#include "lists/key_set.h"

#include <QtCore/QString>

#include <atomic>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <future>
#include <ostream>
#include <random>
#include <set>
#include <thread>
#include <vector>

namespace
{

struct Item {
    int area;
    int address;
    int count;
    int station;
};

struct Req {
    int area;
    int address;
    int count;
    int station;
};

bool operator==(const Req &a, const Req &b)
{
    return a.area == b.area && a.address == b.address && a.count == b.count &&
           a.station == b.station;
}

void PrintTo(const Req &r, std::ostream *os)
{
    *os << "{area " << r.area << ", " << r.address << "/" << r.count << ", st " << r.station << "}";
}

std::vector<Req> readListRanges()
{
    std::vector<Req> out;
    for (const RW_VAR &v : qAsConst(PLC_driver.readList))
        out.push_back({v.areaType, v.address, v.count, v.station});
    return out;
}

struct BuildCase {
    const char *name;
    bool multiStation;
    int blockSize;
    std::vector<Item> items;
    std::vector<Req> expected;
};

void PrintTo(const BuildCase &c, std::ostream *os)
{
    *os << c.name;
}

// Single-station requests are all on station 1, the fixture's stationNo.
const BuildCase kBuildCases[] = {
    // Word merging, area 7, blocks of 32 words.
    {"WordsOverlapMerge", false, 32, {{7, 10, 4, 1}, {7, 12, 6, 1}}, {{7, 10, 8, 1}}},
    {"WordsGapIsReadToo", false, 32, {{7, 10, 4, 1}, {7, 30, 2, 1}}, {{7, 10, 22, 1}}},
    {"WordsTooFarApart", false, 32, {{7, 10, 4, 1}, {7, 40, 4, 1}}, {{7, 10, 4, 1}, {7, 40, 4, 1}}},
    {"WordsInsideChangeNothing",
     false,
     32,
     {{7, 10, 4, 1}, {7, 11, 2, 1}, {7, 12, 6, 1}},
     {{7, 10, 8, 1}}},
    {"WordsLongItemCut",
     false,
     32,
     {{7, 100, 70, 1}},
     {{7, 100, 32, 1}, {7, 132, 32, 1}, {7, 164, 6, 1}}},
    {"WordsMergedExactlyBlock", false, 32, {{7, 0, 4, 1}, {7, 28, 4, 1}}, {{7, 0, 32, 1}}},
    {"WordsMergedBlockPlusOne",
     false,
     32,
     {{7, 0, 4, 1}, {7, 29, 4, 1}},
     {{7, 0, 4, 1}, {7, 29, 4, 1}}},
    {"WordsSortedByAddress",
     false,
     32,
     {{8, 40, 4, 1}, {8, 10, 4, 1}},
     {{8, 10, 4, 1}, {8, 40, 4, 1}}},
    // Bit merging, area 0, blocks of 4 bytes (32 bits); the items accumulate.
    {"BitsFirstItem", false, 4, {{0, 3, 5, 1}}, {{0, 0, 1, 1}}},
    {"BitsGrowByOneByte", false, 4, {{0, 3, 5, 1}, {0, 6, 4, 1}}, {{0, 0, 2, 1}}},
    {"BitsCoveredChangeNothing",
     false,
     4,
     {{0, 3, 5, 1}, {0, 6, 4, 1}, {0, 9, 3, 1}},
     {{0, 0, 2, 1}}},
    {"BitsTooFarOpenNew",
     false,
     4,
     {{0, 3, 5, 1}, {0, 6, 4, 1}, {0, 9, 3, 1}, {0, 40, 1, 1}},
     {{0, 0, 2, 1}, {0, 40, 1, 1}}},
    {"BitsSecondRequestGrows",
     false,
     4,
     {{0, 3, 5, 1}, {0, 6, 4, 1}, {0, 9, 3, 1}, {0, 40, 1, 1}, {0, 48, 8, 1}},
     {{0, 0, 2, 1}, {0, 40, 3, 1}}},
    {"BitsMergedExactlyEightBlocks", false, 4, {{0, 0, 1, 1}, {0, 31, 1, 1}}, {{0, 0, 5, 1}}},
    {"BitsMergedEightBlocksPlusOne",
     false,
     4,
     {{0, 0, 1, 1}, {0, 32, 1, 1}},
     {{0, 0, 1, 1}, {0, 32, 1, 1}}},
    {"BitsFirstBlockRoundsExactly", false, 4, {{2, 16, 8, 1}}, {{2, 16, 1, 1}}},
    {"BitsLaterRequestAlwaysPlusOne",
     false,
     4,
     {{0, 0, 1, 1}, {0, 40, 8, 1}},
     {{0, 0, 1, 1}, {0, 40, 2, 1}}},
    {"BitsCutThenMerged", false, 1, {{5, 3, 20, 1}}, {{5, 0, 2, 1}, {5, 8, 2, 1}}},
    {"AreasInOrderNeverMerged",
     false,
     32,
     {{9, 5, 1, 1}, {0, 0, 1, 1}, {7, 5, 1, 1}, {6, 8, 1, 1}},
     {{0, 0, 1, 1}, {6, 8, 1, 1}, {7, 5, 1, 1}, {9, 5, 1, 1}}},
    {"SingleZeroCountNoRequest", false, 32, {{7, 10, 0, 1}, {0, 8, 0, 1}}, {}},
    {"SingleNegativeCountNoRequest", false, 32, {{7, 10, -5, 1}, {0, 8, -1, 1}}, {}},
    {"SingleIgnoresItemStations", false, 32, {{7, 10, 4, 3}, {7, 10, 4, 4}}, {{7, 10, 4, 1}}},
    {"SingleDropsAreaAboveNine", false, 32, {{12, 10, 4, 1}}, {}},
    // Area 10, one past the last area of the image: an item of it is dropped,
    // and its blocks are neither counted nor kept for any area.
    {"SingleDropsAreaTen",
     false,
     32,
     {{10, 10, 4, 1}, {7, 5, 1, 1}, {10, 0, 40, 1}},
     {{7, 5, 1, 1}}},
    // Multi-station: cut only, de-duplicated on station, area, address, count.
    {"MultiLongItemCut",
     true,
     32,
     {{7, 100, 70, 3}},
     {{7, 100, 32, 3}, {7, 132, 32, 3}, {7, 164, 6, 3}}},
    {"MultiSameItemOnce",
     true,
     32,
     {{7, 100, 70, 3}, {7, 100, 70, 3}},
     {{7, 100, 32, 3}, {7, 132, 32, 3}, {7, 164, 6, 3}}},
    {"MultiOtherStationSeparate",
     true,
     32,
     {{7, 100, 70, 3}, {7, 100, 70, 3}, {7, 100, 70, 4}},
     {{7, 100, 32, 3},
      {7, 132, 32, 3},
      {7, 164, 6, 3},
      {7, 100, 32, 4},
      {7, 132, 32, 4},
      {7, 164, 6, 4}}},
    {"MultiBitsCutInBytes",
     true,
     2,
     {{1, 21, 30, 1}},
     {{1, 16, 2, 1}, {1, 32, 2, 1}, {1, 48, 1, 1}}},
    {"MultiBitsWholeByteOneMore", true, 32, {{0, 0, 8, 2}}, {{0, 0, 2, 2}}},
    {"MultiBitZeroCountOneByte", true, 32, {{3, 13, 0, 2}}, {{3, 8, 1, 2}}},
    {"MultiWordZeroCountNoRequest", true, 32, {{7, 10, 0, 2}}, {}},
    {"MultiNegativeCountNoRequest", true, 32, {{0, 3, -1, 2}, {7, 10, -4, 2}}, {}},
    {"MultiOtherCountSeparate",
     true,
     32,
     {{7, 10, 4, 2}, {7, 10, 2, 2}, {7, 10, 4, 2}},
     {{7, 10, 4, 2}, {7, 10, 2, 2}}},
    {"MultiKeepsHostOrder",
     true,
     32,
     {{7, 40, 4, 2}, {0, 0, 1, 2}, {7, 10, 4, 2}},
     {{7, 40, 4, 2}, {0, 0, 1, 2}, {7, 10, 4, 2}}},
    {"MultiAreaAboveNineLikeWords",
     true,
     32,
     {{12, 100, 40, 2}},
     {{12, 100, 32, 2}, {12, 132, 8, 2}}},
};

class ReadListBuild : public DriverTest, public ::testing::WithParamInterface<BuildCase>
{
};

TEST_P(ReadListBuild, GivesTheRequests)
{
    const BuildCase &c = GetParam();
    info.blockSize = c.blockSize;
    info.multiStation = c.multiStation ? 1 : 0;
    ScreenItems items;
    for (const Item &i : c.items)
        items.add(i.area, i.address, i.count, i.station);

    EXPECT_EQ(ReCreatReadVarList(items.list()), int(c.expected.size()));
    EXPECT_EQ(readListRanges(), c.expected);

    // A second call replaces the list with the same requests.
    EXPECT_EQ(ReCreatReadVarList(items.list()), int(c.expected.size()));
    EXPECT_EQ(readListRanges(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, ReadListBuild, ::testing::ValuesIn(kBuildCases),
                         [](const ::testing::TestParamInfo<BuildCase> &p) {
                             return std::string(p.param.name);
                         });

using ReadList = DriverTest;

TEST_F(ReadList, RequestsCarryTheTemplateFields)
{
    info.relayMode = 1;
    info.localNode = 9;
    info.stationNo = 5;
    for (const bool multi : {false, true}) {
        SCOPED_TRACE(multi ? "multi-station" : "single-station");
        info.multiStation = multi ? 1 : 0;
        ScreenItems items;
        items.add(7, 10, 2, 3, "x");
        items.add(7, 10, 4, 3, "y");
        items.add(2, 0x21, 3, 6, "bits");
        ReCreatReadVarList(items.list());
        ASSERT_EQ(PLC_driver.readList.size(), multi ? 3 : 2);
        for (const RW_VAR &v : qAsConst(PLC_driver.readList)) {
            EXPECT_EQ(v.ownerKind, 0);
            EXPECT_EQ(v.ownerId, -1);
            EXPECT_EQ(v.rwFlag, 0);
            EXPECT_EQ(v.relayMode, 1);
            EXPECT_EQ(v.nodeId, 9);
            EXPECT_EQ(v.result, 0);
            EXPECT_EQ(v.aux1, 0);
            EXPECT_EQ(v.aux2, 0);
            EXPECT_TRUE(v.data.isEmpty());
        }
        const RW_VAR &bits = multi ? PLC_driver.readList.at(2) : PLC_driver.readList.at(0);
        EXPECT_EQ(bits.label, "bits");
        EXPECT_EQ(bits.addrText, "21");
        EXPECT_EQ(bits.areaType, 2);
        EXPECT_EQ(bits.station, multi ? 6 : 5);
        // Single-station: 10/2 opens the request and 10/4 extends it; the
        // request keeps the label and text of the block that opened it.
        const RW_VAR &words = multi ? PLC_driver.readList.at(0) : PLC_driver.readList.at(1);
        EXPECT_EQ(words.label, "x");
        EXPECT_EQ(words.addrText, "10");
        EXPECT_EQ(words.station, multi ? 3 : 5);
        EXPECT_EQ(words.count, multi ? 2 : 4);
    }
}

TEST_F(ReadList, EmptyItemsKeepTheCycleCounters)
{
    RW_VAR old = makeVar(7, 1, 1);
    AddListReadVar(&old);
    givenCyclePos(4);
    info.cycleDone = 1;
    ScreenItems none;
    EXPECT_EQ(ReCreatReadVarList(none.list()), 0);
    EXPECT_TRUE(PLC_driver.readList.isEmpty());
    EXPECT_EQ(PLC_driver.cyclePos, 4);
    EXPECT_EQ(info.cycleDone, 1);
}

TEST_F(ReadList, ItemsRestartTheCycleEvenWhenNothingIsBuilt)
{
    struct Variant {
        const char *name;
        int blockSize;
        int area;
        QString text;
    };
    const Variant variants[] = {
        {"invalid address text", 32, 3, ""},
        {"block size 0", 0, 7, "10"},
        {"negative block size", -3, 0, "10"},
    };
    for (const Variant &v : variants) {
        for (const int multi : {0, 1}) {
            SCOPED_TRACE(std::string(v.name) + (multi ? ", multi" : ", single"));
            RW_VAR old = makeVar(7, 1, 1);
            AddListReadVar(&old);
            givenCyclePos(4);
            info.cycleDone = 1;
            info.blockSize = v.blockSize;
            info.multiStation = multi;
            ScreenItems items;
            items.addText(v.area, v.text, 4);
            EXPECT_EQ(ReCreatReadVarList(items.list()), 0);
            EXPECT_TRUE(PLC_driver.readList.isEmpty());
            EXPECT_EQ(PLC_driver.cyclePos, 0);
            EXPECT_EQ(info.cycleDone, 0);
        }
    }
}

TEST_F(ReadList, InvalidAndNullItemsAreSkipped)
{
    for (const int multi : {0, 1}) {
        info.multiStation = multi;
        ScreenItems items;
        items.addText(0, "", 4);
        items.addNull();
        items.add(7, 20, 2);
        EXPECT_EQ(ReCreatReadVarList(items.list()), 1);
        EXPECT_EQ(readListRanges(), (std::vector<Req>{{7, 20, 2, 1}}));
    }
}

TEST_F(ReadList, WithoutSettingsOrListNothingChanges)
{
    RW_VAR old = makeVar(7, 1, 1);
    AddListReadVar(&old);
    givenCyclePos(4);
    EXPECT_EQ(ReCreatReadVarList(nullptr), 0);
    EXPECT_EQ(PLC_driver.readList.size(), 1);

    SetComInfo(nullptr);
    ScreenItems items;
    items.add(7, 10, 4);
    EXPECT_EQ(ReCreatReadVarList(items.list()), 0);
    EXPECT_EQ(PLC_driver.readList.size(), 1);
    EXPECT_EQ(PLC_driver.cyclePos, 4);
}

// A count beyond the area is cut to the area's size: the list equals the one
// built for exactly that size.
TEST_F(ReadList, HugeCountsAreCutToTheArea)
{
    struct Variant {
        int area;
        int multi;
        int size;
    };
    const Variant variants[] = {{0, 0, 4096}, {4, 1, 4096},  {5, 0, 256},
                                {6, 1, 256},  {7, 0, 10000}, {7, 1, 10000},
                                {8, 0, 256},  {9, 1, 256},   {15, 1, 10000}};
    info.blockSize = 1;
    for (const Variant &v : variants) {
        SCOPED_TRACE("area " + std::to_string(v.area) + (v.multi ? " multi" : " single"));
        info.multiStation = v.multi;
        ScreenItems exact;
        exact.add(v.area, 0, v.size);
        const int expected = ReCreatReadVarList(exact.list());
        const std::vector<Req> expectedRanges = readListRanges();
        EXPECT_GT(expected, 0);
        ScreenItems huge;
        huge.add(v.area, 0, INT_MAX);
        EXPECT_EQ(ReCreatReadVarList(huge.list()), expected);
        EXPECT_EQ(readListRanges(), expectedRanges);
    }
}

// Addresses near the top of the int range: blocks that would begin beyond it
// are not built, and nothing wraps round to a negative address.
TEST_F(ReadList, BlocksBeyondTheIntRangeAreNotBuilt)
{
    info.blockSize = 32;
    for (const int multi : {0, 1}) {
        SCOPED_TRACE(multi ? "multi" : "single");
        info.multiStation = multi;
        ScreenItems items;
        items.addText(7, "2147483640", 100);
        items.addText(5, "2147483647", 300);
        EXPECT_EQ(ReCreatReadVarList(items.list()), 2);
        const std::vector<Req> got = readListRanges();
        ASSERT_EQ(got.size(), 2u);
        EXPECT_EQ(got[multi ? 1 : 0].area, 5);
        EXPECT_EQ(got[multi ? 1 : 0].address, 2147483640);
        EXPECT_EQ(got[multi ? 0 : 1].area, 7);
        EXPECT_EQ(got[multi ? 0 : 1].address, 2147483640);
        EXPECT_EQ(got[multi ? 0 : 1].count, 32);
    }
}

// Block sizes far beyond any area: one request per item, no overflow in the
// 8 x block size of the bit areas.
TEST_F(ReadList, HugeBlockSize)
{
    info.blockSize = INT_MAX;
    ScreenItems items;
    items.add(0, 3, 4000);
    items.add(0, 4090, 3);
    items.add(7, 0, 9000);
    items.add(7, 9990, 10);
    EXPECT_EQ(ReCreatReadVarList(items.list()), 2);
    EXPECT_EQ(readListRanges(), (std::vector<Req>{{0, 0, 4093 / 8 + 1, 1}, {7, 0, 10000, 1}}));
}

// ---------------------------------------------------------------------------
// Random builds against straightforward versions of the build rules.

struct RandomItem {
    int area;
    int address;
    int count;
    int station;
    int item = 0; // the item a block was cut from
};

// openers receives, for each request, the index of the item whose block
// opened it: the request carries that item's texts.
std::vector<Req> referenceSingle(const std::vector<RandomItem> &items, int b, int station,
                                 std::vector<int> *openers)
{
    std::vector<RandomItem> areas[10];
    for (int i = 0; i < int(items.size()); ++i) {
        const RandomItem &it = items[std::size_t(i)];
        if (it.area > 9)
            continue;
        const int size = it.area <= 6 ? 8 * b : b;
        const int n = it.count / size + (it.count % size != 0 ? 1 : 0);
        for (int j = 0; j < n; ++j) {
            const int c = j == n - 1 ? (it.count % size == 0 ? size : it.count % size) : size;
            areas[it.area].push_back({it.area, it.address + j * size, c, station, i});
        }
    }
    std::vector<Req> out;
    for (int area = 0; area < 10; ++area) {
        std::vector<RandomItem> &list = areas[area];
        const int n = int(list.size());
        for (int i = 1; i < n; ++i)
            for (int j = n - 1; j >= i; --j)
                if (list[j].address < list[j - 1].address)
                    std::swap(list[j], list[j - 1]);
        for (size_t k = 0; k < list.size(); ++k) {
            const int a = list[k].address;
            const int c = list[k].count;
            if (area >= 7) {
                if (k > 0) {
                    const int s = out.back().address;
                    const int e = s + out.back().count;
                    if (a < e && a + c <= e)
                        continue;
                    if (a + c - s <= b) {
                        out.back().count = a + c - s;
                        continue;
                    }
                }
                out.push_back({area, a, c, station});
                openers->push_back(list[k].item);
            } else {
                if (k == 0) {
                    out.push_back({area, a - a % 8, (a % 8 + c + 7) / 8, station});
                    openers->push_back(list[k].item);
                    continue;
                }
                const int s = out.back().address;
                const int e = s + 8 * out.back().count;
                if (a < e && a + c <= e)
                    continue;
                if (a + c - s <= 8 * b)
                    out.back().count = (a + c - s) / 8 + 1;
                else {
                    out.push_back({area, a - a % 8, (a % 8 + c) / 8 + 1, station});
                    openers->push_back(list[k].item);
                }
            }
        }
    }
    return out;
}

std::vector<Req> referenceMulti(const std::vector<RandomItem> &items, int b,
                                std::vector<int> *openers)
{
    std::vector<Req> out;
    for (int i = 0; i < int(items.size()); ++i) {
        const RandomItem &it = items[std::size_t(i)];
        const bool bits = it.area <= 6;
        const int start = bits ? it.address - it.address % 8 : it.address;
        const int n = bits ? (it.address % 8 + it.count) / 8 + 1 : it.count;
        const int q = n / b + (n % b != 0 ? 1 : 0);
        for (int j = 0; j < q; ++j) {
            const Req r{it.area, start + j * (bits ? 8 * b : b),
                        j == q - 1 ? (n % b == 0 ? b : n % b) : b, it.station};
            bool listed = false;
            for (const Req &o : out)
                listed = listed || o == r;
            if (!listed) {
                out.push_back(r);
                openers->push_back(i);
            }
        }
    }
    return out;
}

// Every field of every request: the ranges by the rules, the texts of the
// item that opened the request, the rest from the template. A rebuild writes
// its requests into the records of an earlier list; between rounds the list
// is scribbled on as an exchange would (results, values), grown by
// AddListReadVar, or held by a copy that the next build must leave alone.
TEST_F(ReadList, RandomBuildsFollowTheRules)
{
    std::mt19937 rng(20240611);
    const int areaSizes[10] = {4096, 4096, 4096, 4096, 4096, 256, 256, 10000, 256, 256};
    QList<RW_VAR> held;
    std::vector<Req> heldRanges;
    int scribbled = 0;
    int heldRounds = 0;
    for (int round = 0; round < 400; ++round) {
        const bool multi = round % 2 == 1;
        const int b = std::uniform_int_distribution<int>(1, 40)(rng);
        // Two rounds in 25 build long lists, whose blocks are ordered by the
        // builder's path for long lists.
        const bool longList = round % 25 < 2;
        const int itemCount = longList ? 1500 : std::uniform_int_distribution<int>(1, 60)(rng);
        // A narrow window of addresses makes overlaps and merges frequent.
        const int window = std::uniform_int_distribution<int>(16, longList ? 9000 : 600)(rng);
        std::vector<RandomItem> random;
        ScreenItems items;
        for (int i = 0; i < itemCount; ++i) {
            const int area = std::uniform_int_distribution<int>(0, multi ? 11 : 9)(rng);
            const int size = area <= 9 ? areaSizes[area] : 10000;
            const int maxCount = std::min(120, size);
            const int count = std::uniform_int_distribution<int>(0, maxCount)(rng);
            const int address =
                std::uniform_int_distribution<int>(0, std::min(window, size - count))(rng);
            const int station = std::uniform_int_distribution<int>(0, 3)(rng);
            random.push_back({area, address, count, station});
            items.add(area, address, count, station,
                      rng() % 4 == 0 ? QString() : QStringLiteral("v%1.%2").arg(round).arg(i));
        }
        info.blockSize = b;
        info.multiStation = multi ? 1 : 0;
        info.relayMode = int(rng() % 2);
        info.localNode = int(rng() % 8);
        std::vector<int> openers;
        const std::vector<Req> expected =
            multi ? referenceMulti(random, b, &openers)
                  : referenceSingle(random, b, info.stationNo, &openers);
        ASSERT_EQ(ReCreatReadVarList(items.list()), int(expected.size())) << "round " << round;
        ASSERT_EQ(readListRanges(), expected) << "round " << round;
        for (int k = 0; k < PLC_driver.readList.size(); ++k) {
            SCOPED_TRACE("round " + std::to_string(round) + ", request " + std::to_string(k));
            const RW_VAR &v = PLC_driver.readList.at(k);
            const VAR_ITEM &opener = items.at(openers[std::size_t(k)]);
            ASSERT_EQ(v.label, opener.label);
            ASSERT_EQ(v.addrText, opener.addrText);
            ASSERT_EQ(v.ownerKind, 0);
            ASSERT_EQ(v.ownerId, -1);
            ASSERT_EQ(v.rwFlag, 0);
            ASSERT_EQ(v.relayMode, info.relayMode);
            ASSERT_EQ(v.nodeId, info.localNode);
            ASSERT_EQ(v.result, 0);
            ASSERT_EQ(v.aux1, 0);
            ASSERT_EQ(v.aux2, 0);
            ASSERT_TRUE(v.data.isNull());
        }
        if (!heldRanges.empty()) {
            // The copy taken before this round's build still holds its list.
            std::vector<Req> now;
            for (const RW_VAR &v : qAsConst(held))
                now.push_back({v.areaType, v.address, v.count, v.station});
            ASSERT_EQ(now, heldRanges) << "round " << round;
            held.clear();
            heldRanges.clear();
        }

        switch (rng() % 4) {
        case 0: // what an exchange leaves in the records
            for (RW_VAR &v : PLC_driver.readList) {
                v.result = 7;
                v.ownerKind = 3;
                v.ownerId = 11;
                v.rwFlag = 1;
                v.aux1 = 5;
                v.aux2 = 6;
                v.data = QByteArray(4, '\x5a');
                v.label = QStringLiteral("old");
                ++scribbled;
            }
            break;
        case 1: {
            RW_VAR stray = makeVar(7, 99, 2, 9);
            stray.label = QStringLiteral("stray");
            stray.data = QByteArray(2, '\1');
            AddListReadVar(&stray);
            ++scribbled;
            break;
        }
        case 2:
            held = PLC_driver.readList;
            heldRanges = readListRanges();
            ++heldRounds;
            break;
        default:
            break;
        }
    }
    EXPECT_GT(scribbled, 0);
    EXPECT_GT(heldRounds, 0);
}

// Multi-station builds whose items are cut into many blocks: block sizes
// 1..64 and big ones, counts up to the end of the area, null entries among
// the items and the same ranges asked for again, so that the duplicate test
// is sized for far more blocks than it keeps, or for exactly as many.
TEST_F(ReadList, ManyBlockMultiStationBuildsFollowTheRules)
{
    std::mt19937 rng(20261224);
    const int areaSizes[10] = {4096, 4096, 4096, 4096, 4096, 256, 256, 10000, 256, 256};
    int nulls = 0;
    for (int round = 0; round < 200; ++round) {
        const int b = round % 10 == 0 ? 1000 + int(rng() % 20000) : 1 + int(rng() % 64);
        const int itemCount = 1 + int(rng() % 80);
        const bool repeat = round % 3 == 0;
        std::vector<RandomItem> random;
        ScreenItems items;
        for (int i = 0; i < itemCount; ++i) {
            if (rng() % 8 == 0) {
                items.addNull();
                ++nulls;
                continue;
            }
            if (repeat && !random.empty() && rng() % 2 == 0) {
                const RandomItem again = random[rng() % random.size()];
                random.push_back(again);
                items.add(again.area, again.address, again.count, again.station);
                continue;
            }
            const int area = int(rng() % 10);
            const int size = areaSizes[area];
            // Up to the end of the area from near it, or from the start
            // with a block size that keeps the block count small.
            const bool toTheEnd = rng() % 4 == 0;
            const int address = toTheEnd                  ? size - 1 - int(rng() % 100)
                                : rng() % 5 == 0 && b > 8 ? 0
                                                          : int(rng() % 200);
            const int count = toTheEnd || address == 0
                                  ? size - address
                                  : int(rng() % quint32(std::min(300, size - address) + 1));
            const int station = int(rng() % 3);
            random.push_back({area, address, count, station});
            items.add(area, address, count, station, QStringLiteral("m%1.%2").arg(round).arg(i));
        }
        info.blockSize = b;
        info.multiStation = 1;
        std::vector<int> openers;
        const std::vector<Req> expected = referenceMulti(random, b, &openers);
        ASSERT_EQ(ReCreatReadVarList(items.list()), int(expected.size())) << "round " << round;
        ASSERT_EQ(readListRanges(), expected) << "round " << round;
        for (int k = 0; k < PLC_driver.readList.size(); ++k)
            ASSERT_EQ(PLC_driver.readList.at(k).label, items.at(openers[std::size_t(k)]).label)
                << "round " << round << ", request " << k;
    }
    EXPECT_GT(nulls, 0);
}

// The flat key set against std::set over keys drawn from a narrow range
// (most of them repeats), sized for none, some or all of the keys: the same
// answers, and a set sized for its keys never grows.
TEST(KeySet, AgreesWithAPlainSetAndASizedSetNeverGrows)
{
    std::mt19937 rng(7);
    for (int round = 0; round < 60; ++round) {
        const int keys = 1 + int(rng() % 5000);
        const int spread = 1 + int(rng() % 8000);
        std::vector<lists::StationRangeKey> drawn;
        for (int i = 0; i < keys; ++i)
            drawn.push_back(lists::StationRangeKey::of(quint8(rng() % 3), quint8(rng() % 10),
                                                       int(rng() % quint32(spread)) - 2,
                                                       int(rng() % 3)));
        std::set<quint64> plain;
        for (const lists::StationRangeKey &k : drawn)
            plain.insert(k.bits);
        for (const int expected : {0, int(plain.size()) / 3, int(plain.size()), keys}) {
            lists::KeySet<lists::StationRangeKey> set(expected);
            const int capacity = set.capacity();
            std::set<quint64> seen;
            for (const lists::StationRangeKey &k : drawn)
                ASSERT_EQ(set.insert(k), seen.insert(k.bits).second) << "round " << round;
            ASSERT_EQ(set.size(), int(plain.size()));
            if (expected >= int(plain.size())) {
                ASSERT_EQ(set.capacity(), capacity) << "round " << round;
            }
        }
    }
}

// The address texts read straight from their characters give what
// StringAddressToInt gives: every text of up to three characters from an
// alphabet of digits, hexadecimal letters, signs, blanks and other letters,
// and long digit strings around the lengths where the direct reading stops.
TEST(AddressDigits, AgreeWithStringAddressToInt)
{
    const QString alphabet = QStringLiteral("0123456789aAfFgG+- xZ");
    std::vector<QString> texts{QString()};
    for (int length = 1; length <= 3; ++length) {
        const std::size_t before = texts.size();
        for (std::size_t i = 0; i < before; ++i)
            if (texts[i].size() == length - 1)
                for (const QChar c : alphabet)
                    texts.push_back(texts[i] + c);
    }
    std::mt19937 rng(4711);
    for (int i = 0; i < 20000; ++i) {
        const int length = 1 + int(rng() % 12);
        QString text;
        for (int k = 0; k < length; ++k)
            text += QChar('0' + int(rng() % 10));
        if (rng() % 2)
            text[length - 1] = alphabet[int(rng() % 16)];
        texts.push_back(text);
    }
    texts.push_back(QStringLiteral("99999999F"));  // the largest direct bit address
    texts.push_back(QStringLiteral("999999999"));  // the largest direct word address
    texts.push_back(QStringLiteral("134217727F")); // 2^31 - 1, nine word digits
    texts.push_back(QStringLiteral("2147483647"));
    texts.push_back(QStringLiteral("2147483648"));
    texts.push_back(QString::fromUtf8("\u0661\u0662")); // digits of another script

    int direct = 0;
    int left = 0;
    for (int area = 0; area <= 11; ++area) {
        for (const QString &text : texts) {
            int address = 0;
            if (lists::plainAddress(area, text, &address)) {
                ++direct;
                ASSERT_EQ(address, StringAddressToInt(area, text))
                    << "area " << area << ", text \"" << text.toStdString() << "\"";
            } else {
                ++left;
            }
            ASSERT_EQ(lists::addressOf(area, text), StringAddressToInt(area, text))
                << "area " << area << ", text \"" << text.toStdString() << "\"";
        }
    }
    EXPECT_GT(direct, 0);
    EXPECT_GT(left, 0);
}

// ---------------------------------------------------------------------------
// Rebuilds while other threads use the list.

constexpr auto kWatchdog = std::chrono::seconds(30);

// Waits for a rebuild run on another thread; a call that never returns
// stops the whole program rather than hanging the suite.
int resultOf(std::future<int> &call)
{
    if (call.wait_for(kWatchdog) != std::future_status::ready) {
        std::fprintf(stderr, "a rebuild did not return within %lld s\n",
                     static_cast<long long>(kWatchdog.count()));
        std::abort();
    }
    return call.get();
}

void fillItems(ScreenItems &items, int n, int firstAddress, const QString &label)
{
    for (int i = 0; i < n; ++i)
        items.add(7, firstAddress + 3 * i, 2, 1 + i % 5, label);
}

// Two rebuilds race. The test holds listMutex while the first call begins
// and builds and the second begins, so both reach the swap before either can
// finish; which of them then takes the lock first is up to the scheduler.
// Either way the list of the call that began last stays, each call returns
// the size of the list it built, and the cycle restarts.
TEST_F(ReadList, RacingRebuildsEndWithTheListOfTheCallThatBeganLast)
{
    using namespace std::chrono_literals;
    info.multiStation = 1;
    ScreenItems large;
    fillItems(large, 3000, 0, QStringLiteral("large"));
    ScreenItems small;
    fillItems(small, 40, 5, QStringLiteral("small"));
    ScreenItems none;
    struct Race {
        const char *name;
        ScreenItems *first;
        ScreenItems *second;
    };
    const Race races[] = {
        {"large, then small", &large, &small},
        {"small, then large", &small, &large},
        {"large, then no items", &large, &none},
    };
    for (const Race &race : races) {
        SCOPED_TRACE(race.name);
        const int firstSize = ReCreatReadVarList(race.first->list());
        const int secondSize = ReCreatReadVarList(race.second->list());
        const std::vector<Req> secondRanges = readListRanges();
        givenCyclePos(4);
        info.cycleDone = 1;

        lockDriverMutex(PLC_driver.listMutex);
        std::future<int> first = std::async(
            std::launch::async, [&race] { return ReCreatReadVarList(race.first->list()); });
        std::this_thread::sleep_for(100ms);
        std::future<int> second = std::async(
            std::launch::async, [&race] { return ReCreatReadVarList(race.second->list()); });
        std::this_thread::sleep_for(100ms);
        // Neither call can have finished: both wait at the swap.
        const bool raced = first.wait_for(0s) == std::future_status::timeout &&
                           second.wait_for(0s) == std::future_status::timeout;
        unlockDriverMutex(PLC_driver.listMutex);
        EXPECT_TRUE(raced);
        EXPECT_EQ(resultOf(first), firstSize);
        EXPECT_EQ(resultOf(second), secondSize);

        EXPECT_EQ(readListRanges(), secondRanges);
        for (const RW_VAR &v : qAsConst(PLC_driver.readList))
            ASSERT_EQ(v.label, race.second->at(0).label);
        EXPECT_EQ(PLC_driver.cyclePos, 0);
        EXPECT_EQ(info.cycleDone, 0);
    }
}

// A rebuild of a large list is overtaken: a second call begins while the
// first is building and finishes before it; the second call's list stays
// when the first one reaches its swap, and the first call still restarts the
// cycle, as if it had run just before the second. The items are new in every
// attempt, so the first call is known to be building once the first item's
// address text is shared with a request. An attempt counts when the first
// call was still running after the second had returned.
TEST_F(ReadList, AnOvertakenRebuildIsDropped)
{
    info.multiStation = 1;
    ScreenItems small;
    fillItems(small, 40, 5, QStringLiteral("small"));
    ScreenItems none;
    for (ScreenItems *second : {&small, &none}) {
        SCOPED_TRACE(second == &small ? "then 40 items" : "then no items");
        int overtaken = 0;
        for (int attempt = 0; attempt < 5 && overtaken == 0; ++attempt) {
            ScreenItems large;
            fillItems(large, 200000, 0, QStringLiteral("large"));
            const int secondSize = ReCreatReadVarList(second->list());
            const std::vector<Req> secondRanges = readListRanges();
            givenCyclePos(4);
            info.cycleDone = 1;
            const QString &firstText = large.at(0).addrText;
            ASSERT_TRUE(firstText.isDetached());

            std::future<int> first = std::async(
                std::launch::async, [&large] { return ReCreatReadVarList(large.list()); });
            const auto until = std::chrono::steady_clock::now() + kWatchdog;
            while (firstText.isDetached() &&
                   first.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
                if (std::chrono::steady_clock::now() > until) {
                    std::fprintf(stderr, "the large rebuild did not start\n");
                    std::abort();
                }
                std::this_thread::yield();
            }
            EXPECT_EQ(ReCreatReadVarList(second->list()), secondSize);
            if (first.wait_for(std::chrono::seconds(0)) == std::future_status::timeout)
                ++overtaken;
            EXPECT_GT(resultOf(first), secondSize);
            EXPECT_EQ(readListRanges(), secondRanges);
            EXPECT_EQ(PLC_driver.cyclePos, 0);
            EXPECT_EQ(info.cycleDone, 0);
        }
        EXPECT_EQ(overtaken, 1);
    }
}

// A thread rebuilds the list again and again, alternating two item lists;
// under listMutex this thread sees only one whole list at a time: the
// requests all of one list, as many as that list has. It looks every 100 us
// until it has seen the list change twenty times, or for at most five
// seconds, and must have seen it change at least twice.
TEST_F(ReadList, ReadersSeeOneWholeListAtATime)
{
    for (const int multi : {0, 1}) {
        SCOPED_TRACE(multi ? "multi-station" : "single-station");
        info.multiStation = multi;
        ScreenItems a;
        fillItems(a, 1200, 0, QStringLiteral("a"));
        ScreenItems b;
        fillItems(b, 700, 1, QStringLiteral("b"));
        const int sizeA = ReCreatReadVarList(a.list());
        const int sizeB = ReCreatReadVarList(b.list());
        ASSERT_NE(sizeA, sizeB);

        std::atomic<bool> stop{false};
        std::future<int> rebuilds = std::async(std::launch::async, [&] {
            int n = 0;
            while (!stop)
                ReCreatReadVarList(n++ % 2 == 0 ? a.list() : b.list());
            return n;
        });
        int changes = 0;
        int torn = 0;
        QString last = QStringLiteral("b");
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (changes < 20 && std::chrono::steady_clock::now() < until) {
            lockDriverMutex(PLC_driver.listMutex);
            const QList<RW_VAR> &list = PLC_driver.readList;
            const QString label = list.isEmpty() ? QString() : list.first().label;
            bool whole = list.size() == (label == QLatin1String("a") ? sizeA : sizeB);
            for (const RW_VAR &v : list)
                whole = whole && v.label == label;
            unlockDriverMutex(PLC_driver.listMutex);
            if (!whole)
                ++torn;
            else if (label != last)
                ++changes;
            last = label;
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
        stop = true;
        resultOf(rebuilds);
        EXPECT_EQ(torn, 0);
        EXPECT_GE(changes, 2);
    }
}

} // namespace
