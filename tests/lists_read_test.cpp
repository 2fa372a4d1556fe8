// Building the cyclic read list from the host's screen variables.
#include "driver_fixture.h"

#include <QtCore/QString>

#include <climits>
#include <deque>
#include <ostream>
#include <random>
#include <vector>

namespace
{

// Address text of a bit or word number as a screen would write it: areas
// 0..4 take the word in decimal and the bit in one hexadecimal digit.
QString addressText(int area, int address)
{
    if (area >= 0 && area <= 4)
        return QString::number(address / 16) + QString::number(address % 16, 16).toUpper();
    return QString::number(address);
}

// The host's variable list: VAR_ITEM records held by pointer.
class Items
{
  public:
    void add(int area, int address, int count, int station = 1, const QString &label = {})
    {
        addText(area, addressText(area, address), count, station, label);
    }

    void addText(int area, const QString &text, int count, int station = 1,
                 const QString &label = {})
    {
        VAR_ITEM item{};
        item.areaType = quint8(area);
        item.station = quint8(station);
        item.addrText = text;
        item.label = label;
        item.count = count;
        storage_.push_back(item);
        list_.append(&storage_.back());
    }

    void addNull() { list_.append(nullptr); }

    QList<VAR_ITEM *> *list() { return &list_; }

  private:
    std::deque<VAR_ITEM> storage_;
    QList<VAR_ITEM *> list_;
};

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
    Items items;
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
        Items items;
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
    PLC_driver.cyclePos = 4;
    info.cycleDone = 1;
    Items none;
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
            PLC_driver.cyclePos = 4;
            info.cycleDone = 1;
            info.blockSize = v.blockSize;
            info.multiStation = multi;
            Items items;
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
        Items items;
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
    PLC_driver.cyclePos = 4;
    EXPECT_EQ(ReCreatReadVarList(nullptr), 0);
    EXPECT_EQ(PLC_driver.readList.size(), 1);

    SetComInfo(nullptr);
    Items items;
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
        Items exact;
        exact.add(v.area, 0, v.size);
        const int expected = ReCreatReadVarList(exact.list());
        const std::vector<Req> expectedRanges = readListRanges();
        EXPECT_GT(expected, 0);
        Items huge;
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
        Items items;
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
    Items items;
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
};

std::vector<Req> referenceSingle(const std::vector<RandomItem> &items, int b, int station)
{
    std::vector<RandomItem> areas[10];
    for (const RandomItem &it : items) {
        if (it.area > 9)
            continue;
        const int size = it.area <= 6 ? 8 * b : b;
        const int n = it.count / size + (it.count % size != 0 ? 1 : 0);
        for (int j = 0; j < n; ++j) {
            const int c = j == n - 1 ? (it.count % size == 0 ? size : it.count % size) : size;
            areas[it.area].push_back({it.area, it.address + j * size, c, station});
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
            } else {
                if (k == 0) {
                    out.push_back({area, a - a % 8, (a % 8 + c + 7) / 8, station});
                    continue;
                }
                const int s = out.back().address;
                const int e = s + 8 * out.back().count;
                if (a < e && a + c <= e)
                    continue;
                if (a + c - s <= 8 * b)
                    out.back().count = (a + c - s) / 8 + 1;
                else
                    out.push_back({area, a - a % 8, (a % 8 + c) / 8 + 1, station});
            }
        }
    }
    return out;
}

std::vector<Req> referenceMulti(const std::vector<RandomItem> &items, int b)
{
    std::vector<Req> out;
    for (const RandomItem &it : items) {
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
            if (!listed)
                out.push_back(r);
        }
    }
    return out;
}

TEST_F(ReadList, RandomBuildsFollowTheRules)
{
    std::mt19937 rng(20240611);
    const int areaSizes[10] = {4096, 4096, 4096, 4096, 4096, 256, 256, 10000, 256, 256};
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
        Items items;
        for (int i = 0; i < itemCount; ++i) {
            const int area = std::uniform_int_distribution<int>(0, multi ? 11 : 9)(rng);
            const int size = area <= 9 ? areaSizes[area] : 10000;
            const int maxCount = std::min(120, size);
            const int count = std::uniform_int_distribution<int>(0, maxCount)(rng);
            const int address =
                std::uniform_int_distribution<int>(0, std::min(window, size - count))(rng);
            const int station = std::uniform_int_distribution<int>(0, 3)(rng);
            random.push_back({area, address, count, station});
            items.add(area, address, count, station);
        }
        info.blockSize = b;
        info.multiStation = multi ? 1 : 0;
        const std::vector<Req> expected =
            multi ? referenceMulti(random, b) : referenceSingle(random, b, info.stationNo);
        ASSERT_EQ(ReCreatReadVarList(items.list()), int(expected.size())) << "round " << round;
        ASSERT_EQ(readListRanges(), expected) << "round " << round;
    }
}

} // namespace
