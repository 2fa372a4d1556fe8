// The lists layer on its own: address texts converted, requests cut into
// blocks and ordered, the read list built from screen items, and the write
// queue's index, with no driver instance behind them. This program links the lists layer's objects
// and Qt alone, so it also shows that the layer needs nothing above it.
#include "lists/address_digits.h"
#include "lists/blocks.h"
#include "lists/read_list.h"
#include "lists/record_lists.h"
#include "lists/write_index.h"

#include <gtest/gtest.h>

#include <climits>
#include <tuple>
#include <utility>
#include <vector>

namespace
{

RW_VAR request(int station, int areaType, int address, int count)
{
    RW_VAR v;
    v.station = station;
    v.areaType = areaType;
    v.address = address;
    v.count = count;
    return v;
}

struct AddressCase {
    int areaType;
    const char *text;
    int address;
};

// Areas 0 to 4: word in decimal and bit in hexadecimal; the others decimal.
// Texts QString::toInt refuses count as 0; an empty bit address and one past
// the int range are refused.
const AddressCase kAddresses[] = {
    {0, "12A", 202},
    {4, "0", 0},
    {1, "F", 15},
    {2, "1G", 16},
    {3, "x5", 5},
    {0, "", -1},
    {0, "134217727F", INT_MAX},
    {0, "1342177280", -1},
    {7, "123", 123},
    {7, "-5", -5},
    {9, "12A", 0},
    {7, "", 0},
    {5, "2147483647", INT_MAX},
};

TEST(lists_alone, AddressTextsConvertAsTheScreensWriteThem)
{
    for (const AddressCase &c : kAddresses) {
        const QString text = QString::fromLatin1(c.text);
        SCOPED_TRACE(std::to_string(c.areaType) + " '" + c.text + "'");
        EXPECT_EQ(lists::convertedAddress(c.areaType, text), c.address);
        EXPECT_EQ(lists::addressOf(c.areaType, text), c.address);
        int plain = 0;
        if (lists::plainAddress(c.areaType, text, &plain)) {
            EXPECT_EQ(plain, c.address);
        }
    }
}

TEST(lists_alone, RequestsAreCutIntoBlocksAndOrderedByAddress)
{
    RW_VAR var = request(3, 7, 100, 0);
    var.label = "item";
    QList<RW_VAR> list;
    lists::appendBlocks(70, 32, var, list);
    std::vector<std::pair<int, int>> cut;
    for (const RW_VAR &v : qAsConst(list)) {
        cut.emplace_back(v.address, v.count);
        EXPECT_EQ(v.label, "item");
    }
    EXPECT_EQ(cut, (std::vector<std::pair<int, int>>{{100, 32}, {132, 32}, {164, 6}}));

    // Equal addresses keep their order: the labels tell them apart.
    list.clear();
    const int addresses[] = {40, 10, 40, 20, 10};
    for (int i = 0; i < 5; ++i) {
        RW_VAR v = request(0, 7, addresses[i], 1);
        v.label = QString::number(i);
        list.append(v);
    }
    lists::sortByAddress(list);
    QStringList order;
    for (const RW_VAR &v : qAsConst(list))
        order << v.label;
    EXPECT_EQ(order.join(' '), QStringLiteral("1 4 3 0 2"));
}

TEST(lists_alone, BitRangesCoverWholeBytes)
{
    // Bit 13, 20 bits: bytes from bit 8, (5 + 20) / 8 + 1 = 4 of them,
    // blocks of two bytes 16 bits apart.
    const lists::BlockRange r = lists::blockRange(0, 13, 20, 2);
    EXPECT_EQ(r.start, 8);
    EXPECT_EQ(r.length, 4);
    EXPECT_EQ(r.step, 16);
    std::vector<std::pair<int, int>> blocks;
    lists::forEachBlock(r.start, r.length, 2, r.step,
                        [&blocks](int address, int count) { blocks.emplace_back(address, count); });
    EXPECT_EQ(blocks, (std::vector<std::pair<int, int>>{{8, 2}, {24, 2}}));
}

VAR_ITEM item(int station, int areaType, const char *addrText, int count)
{
    VAR_ITEM v{};
    v.station = quint8(station);
    v.areaType = quint8(areaType);
    v.addrText = QString::fromLatin1(addrText);
    v.label = QString::fromLatin1(addrText);
    v.count = count;
    return v;
}

// Each request as (station, area, address, count), in list order.
using Ranges = std::vector<std::tuple<int, int, int, int>>;

Ranges rangesOf(const QList<RW_VAR> &list)
{
    Ranges ranges;
    for (const RW_VAR &r : list)
        ranges.emplace_back(r.station, r.areaType, r.address, r.count);
    return ranges;
}

TEST(lists_alone, ReadListsAreBuiltFromScreenItems)
{
    VAR_ITEM items[] = {
        item(1, 7, "12", 4),   item(1, 7, "10", 4),  item(1, 7, "100", 2),
        item(1, 0, "12A", 20), item(2, 7, "12", 4),  item(1, 7, "12", 4),
        item(1, 7, "12", 40),  item(1, 7, "bad", 1), item(1, 0, "", 3),
    };
    QList<VAR_ITEM *> list;
    for (VAR_ITEM &i : items)
        list.append(&i);
    list.append(nullptr);
    const read_list::BuildSettings s{32, 5, 1, 9};

    // One station, whatever the items' stations: the word blocks ordered
    // and merged while a request spans at most 32 words, gaps read in
    // passing (the text that is no number counts as address 0, so 0..16,
    // then 12..44, 44..52 and 100..102); bits 202..221 as the three bytes
    // from bit 200; an empty bit address is refused. The records the list
    // held before are written over, the surplus freed.
    QList<RW_VAR> out;
    for (int i = 0; i < 20; ++i)
        out.append(request(7, 7, 7, 7));
    read_list::buildSingleStation(list, s, out);
    EXPECT_EQ(
        rangesOf(out),
        (Ranges{{5, 0, 200, 3}, {5, 7, 0, 16}, {5, 7, 12, 32}, {5, 7, 44, 8}, {5, 7, 100, 2}}));
    for (const RW_VAR &r : qAsConst(out)) {
        EXPECT_EQ(r.relayMode, 1);
        EXPECT_EQ(r.nodeId, 9);
        EXPECT_EQ(r.ownerId, -1);
        EXPECT_EQ(r.aux1, 0);
    }
    // A merged request carries the texts of the item whose block opened it.
    EXPECT_EQ(out.at(1).addrText, QStringLiteral("bad"));

    // Several stations: each item's blocks in the host's order, a range
    // already listed for the station not again.
    read_list::buildMultiStation(list, s, out);
    EXPECT_EQ(rangesOf(out), (Ranges{{1, 7, 12, 4},
                                     {1, 7, 10, 4},
                                     {1, 7, 100, 2},
                                     {1, 0, 200, 3},
                                     {2, 7, 12, 4},
                                     {1, 7, 12, 32},
                                     {1, 7, 44, 8},
                                     {1, 7, 0, 1}}));
}

TEST(lists_alone, WriteIndexAgreesWithThePlainScan)
{
    // Writes of two stations in one area; each new one asks where it goes,
    // then goes there, and the index must answer as the plain scan does.
    const RW_VAR writes[] = {
        request(1, 7, 0, 4),  request(1, 7, 10, 2), request(1, 7, 0, 4), // head: not replaced
        request(2, 7, 10, 2), request(1, 7, 10, 2),                      // replaces its range
        request(1, 7, 11, 4), request(1, 7, 10, 2),                      // overlapped since
        request(1, 7, 2, 1),  request(1, 7, 0, 4),
    };
    QList<RW_VAR> queue;
    lists::WriteIndex index;
    for (const RW_VAR &w : writes) {
        const int expected = lists::plainPlace(queue, w);
        const int place = index.place(queue, w);
        ASSERT_EQ(place, expected) << "write at " << w.address << " of station " << w.station;
        if (place < 0)
            index.append(queue, w);
        else
            index.replace(queue, place, w);
    }
    EXPECT_EQ(queue.size(), 8);
    index.removeHead(queue);
    EXPECT_EQ(index.place(queue, request(1, 7, 10, 2)),
              lists::plainPlace(queue, request(1, 7, 10, 2)));
    index.clear(queue);
    EXPECT_TRUE(queue.isEmpty());
    EXPECT_EQ(index.spanCount(), 0);
}

} // namespace
