// Cutting a range into blocks and ordering a list by address.
#include "driver_fixture.h"

#include <climits>
#include <random>
#include <utility>
#include <vector>

namespace
{

using Ranges = std::vector<std::pair<int, int>>; // address, count

Ranges ranges(const QList<RW_VAR> &list)
{
    Ranges out;
    for (const RW_VAR &v : list)
        out.emplace_back(v.address, v.count);
    return out;
}

struct CutCase {
    int address;
    int total;
    int size;
    Ranges expected;
};

TEST(WhetherGroup, CutsIntoBlocks)
{
    const CutCase cases[] = {
        {100, 70, 32, {{100, 32}, {132, 32}, {164, 6}}},
        {0, 64, 32, {{0, 32}, {32, 32}}},
        {5, 1, 32, {{5, 1}}},
        {3, 20, 8, {{3, 8}, {11, 8}, {19, 4}}},
        {7, 0, 32, {}},
        {7, -4, 32, {}},
        {7, 10, 0, {}},  // no block size: nothing can be cut
        {7, 10, -8, {}}, // likewise
        // Blocks that would begin beyond the int range are not built.
        {INT_MAX - 40, 100, 32, {{INT_MAX - 40, 32}, {INT_MAX - 8, 32}}},
    };
    for (const CutCase &c : cases) {
        SCOPED_TRACE(std::to_string(c.address) + " +" + std::to_string(c.total) + " / " +
                     std::to_string(c.size));
        RW_VAR var = makeVar(7, c.address, 99, 4);
        var.label = "item";
        QList<RW_VAR> list;
        list.append(makeVar(9, 1, 1)); // what was there stays in front
        WhetherGroup(c.total, c.size, &var, &list);
        ASSERT_EQ(list.size(), int(c.expected.size()) + 1);
        list.removeFirst();
        EXPECT_EQ(ranges(list), c.expected);
        for (const RW_VAR &block : qAsConst(list)) {
            EXPECT_EQ(block.label, "item");
            EXPECT_EQ(block.station, 4);
        }
        // The record is left holding the last block, or as it was.
        const std::pair<int, int> last =
            c.expected.empty() ? std::make_pair(c.address, 99) : c.expected.back();
        EXPECT_EQ(var.address, last.first);
        EXPECT_EQ(var.count, last.second);
    }
}

TEST(WhetherGroup, NullPointersChangeNothing)
{
    RW_VAR var = makeVar(7, 0, 1);
    QList<RW_VAR> list;
    WhetherGroup(10, 4, nullptr, &list);
    WhetherGroup(10, 4, &var, nullptr);
    EXPECT_TRUE(list.isEmpty());
    EXPECT_EQ(var.address, 0);
    EXPECT_EQ(var.count, 1);
}

// The exchange sort the list order is defined by: strict comparison, so
// entries with equal addresses keep their order.
void bubbleSort(QList<RW_VAR> &list)
{
    const int n = list.size();
    for (int i = 1; i < n; ++i)
        for (int j = n - 1; j >= i; --j)
            if (list.at(j).address < list.at(j - 1).address)
                list.swapItemsAt(j, j - 1);
}

TEST(BubbleSort, EqualsTheExchangeSortOnRandomLists)
{
    std::mt19937 rng(7);
    for (int round = 0; round < 300; ++round) {
        const int n = std::uniform_int_distribution<int>(0, 80)(rng);
        // Few distinct addresses: many equal keys, whose order must be kept.
        const int spread = std::uniform_int_distribution<int>(1, 12)(rng);
        QList<RW_VAR> list;
        for (int i = 0; i < n; ++i) {
            RW_VAR v = makeVar(7, std::uniform_int_distribution<int>(-3, spread)(rng), i);
            v.ownerId = i; // identifies the entry
            list.append(v);
        }
        QList<RW_VAR> expected = list;
        bubbleSort(expected);
        Bubble_Sort(&list);
        ASSERT_EQ(list.size(), expected.size());
        for (int i = 0; i < list.size(); ++i) {
            ASSERT_EQ(list.at(i).address, expected.at(i).address) << "round " << round;
            ASSERT_EQ(list.at(i).ownerId, expected.at(i).ownerId) << "round " << round;
        }
    }
}

TEST(BubbleSort, NullListIsIgnored)
{
    Bubble_Sort(nullptr);
}

} // namespace
