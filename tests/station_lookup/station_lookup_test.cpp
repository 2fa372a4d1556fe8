// The per-station image's two ways of finding the cells of a call: by the
// index for every cell, and by the run of the list first. Every operation
// (store, write, read) is done both ways from the same cells, and the
// cells, the index and what was read must come out the same. The run lookup
// is internal to the library, so this program links the layers' objects.
#include "core/instance/instance_reset.h"
#include "core/instance/tarvik.h"
#include "image/station_image.h"
#include "tarvik_internal.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>

namespace
{

using station_image::Lookup;

// Cells of station, areaType at addresses first, first + step, ... (count
// of them), created through the index in the order given.
void cells(int station, int areaType, int first, int count, int step = 1)
{
    for (int i = 0; i < count; ++i)
        ExtendFindSameVar(station, areaType, first + i * step);
}

// The payload of a data reply: character i of the payload is a hex digit
// of either case picked from seed, so values differ between calls.
QByteArray payloadText(int characters, int seed)
{
    static const char digits[] = "0123456789ABCDEFabcdef";
    QByteArray text;
    for (int i = 0; i < characters; ++i)
        text += digits[(i * 7 + seed * 13 + i / 5) % 22];
    return text;
}

// Stores a reply that answers a read of station at address, with dataLen
// payload characters expected and given characters present.
void storeReply(Lookup lookup, int station, int areaType, int address, int dataLen, int given,
                int seed = 1)
{
    Protocol head;
    head.dataPos = 2;
    head.dataLen = dataLen;
    head.var.areaType = areaType;
    head.var.address = address;
    head.var.station = station;
    const QByteArray reply = QByteArray("\x06x") + payloadText(given, seed);
    station_image::store(PLC_driver.image, reply, head, 1, lookup);
}

void storeWords(Lookup lookup, int station, int areaType, int address, int words, int seed = 1)
{
    storeReply(lookup, station, areaType, address, 4 * words, 4 * words, seed);
}

void storeBytesOfBits(Lookup lookup, int station, int areaType, int address, int bytes,
                      int seed = 1)
{
    storeReply(lookup, station, areaType, address, 2 * bytes, 2 * bytes, seed);
}

void write(Lookup lookup, int station, int areaType, int address, int count, const QByteArray &data)
{
    RW_VAR v;
    v.station = station;
    v.areaType = areaType;
    v.address = address;
    v.count = count;
    v.data = data;
    station_image::write(PLC_driver.image, v, lookup);
}

// Bytes 0, 1 and 2 in turn: bit values 0 and 1, and one that also clears.
QByteArray bitValues(int n)
{
    QByteArray v;
    for (int i = 0; i < n; ++i)
        v += char(i * 5 % 3);
    return v;
}

QByteArray wordBytes(int n)
{
    QByteArray v;
    for (int i = 0; i < n; ++i)
        v += char(0x30 + i * 11);
    return v;
}

// A cell put into the list directly, unknown to the index.
void appendDirectly(int station, int areaType, int address, const QByteArray &value)
{
    EXTENDVAR c;
    c.station = station;
    c.areaType = areaType;
    c.address = address;
    c.value = value;
    PLC_driver.extendList.append(c);
}

// Cells of station 2 (and of others around them) before the operation.
struct Before {
    const char *name;
    std::function<void()> make;
    // What the state must show for its case to be what it says; empty
    // when there is nothing beyond the cells themselves.
    std::function<bool()> holds;
};

// Cells of every area the operations use, station 2 from address 0 on.
void ranges(int station, bool reversed = false)
{
    const int step = reversed ? -1 : 1;
    cells(station, 7, reversed ? 59 : 0, 60, step);
    cells(station, 7, reversed ? 9999 : 9980, 20, step);
    cells(station, 8, reversed ? 255 : 240, 16, step);
    cells(station, 0, reversed ? 8 * 59 : 0, 60, 8 * step);
    cells(station, 5, reversed ? 248 : 200, 7, 8 * step);
}

void valuesStored(int station)
{
    storeWords(Lookup::byIndex, station, 7, 0, 60, 5);
    storeBytesOfBits(Lookup::byIndex, station, 0, 0, 60, 5);
}

// Word cells of first and first + 1 put into the list directly, after an
// earlier cell of first + 2 (made through the index or directly), and then
// a second cell of first + 2: a run from first reaches that copy by the
// step of one between the two before it, where the index names the earlier
// cell. Bit cells of bytes first to first + 2 likewise.
void runToACopy(int first, bool earlierThroughIndex)
{
    for (int areaType : {7, 0}) {
        const int unit = areaType == 7 ? 1 : 8;
        const QByteArray value = areaType == 7 ? QByteArray("\x0D\x0E", 2) : QByteArray("\x11");
        if (earlierThroughIndex)
            cells(2, areaType, unit * (first + 2), 1);
        else
            appendDirectly(2, areaType, unit * (first + 2), value);
    }
    for (int areaType : {7, 0}) {
        const int unit = areaType == 7 ? 1 : 8;
        const QByteArray value = areaType == 7 ? QByteArray("\x0F\x10", 2) : QByteArray("\x12");
        for (int i = 0; i < 3; ++i)
            appendDirectly(2, areaType, unit * (first + i), value);
    }
}

bool indexBehindList()
{
    return PLC_driver.extendIndex.size() != PLC_driver.extendList.size();
}

const Before kBefore[] = {
    {"NoCells", [] {}, nullptr},
    {"InOrder", [] { ranges(2); }, nullptr},
    {"InOrderWithValues",
     [] {
         ranges(2);
         valuesStored(2);
     },
     nullptr},
    {"OutOfOrder", [] { ranges(2, true); }, nullptr},
    {"InterleavedStations",
     [] {
         for (int a = 0; a < 60; ++a) {
             cells(1, 7, a, 1);
             cells(2, 7, a, 1);
             cells(3, 0, 8 * a, 1);
             cells(2, 0, 8 * a, 1);
         }
     },
     nullptr},
    {"StationsByTurnsThenAlone",
     [] {
         for (int a = 0; a < 40; ++a)
             for (int station = 3; station >= 1; --station) {
                 cells(station, 7, a, 1);
                 cells(station, 0, 8 * a, 1);
             }
         cells(2, 7, 40, 20);
         cells(2, 0, 8 * 40, 20, 8);
     },
     nullptr},
    {"PartlyExisting",
     [] {
         cells(2, 7, 20, 10);
         cells(2, 7, 45, 3);
         cells(2, 0, 80, 10, 8);
         cells(2, 7, 31, 5);
     },
     nullptr},
    {"OtherStationsOnly",
     [] {
         ranges(1);
         ranges(3);
     },
     nullptr},
    {"ClearedBehindIndex",
     [] {
         ranges(2);
         PLC_driver.extendList.clear();
     },
     indexBehindList},
    {"FilledBehindIndex",
     [] {
         ranges(2);
         valuesStored(2);
         // Copies of known keys further on, and keys the index never saw.
         for (int a = 10; a < 20; ++a)
             appendDirectly(2, 7, a, QByteArray("\x11\x22", 2));
         for (int a = 70; a < 75; ++a)
             appendDirectly(2, 7, a, QByteArray("\x33\x44", 2));
         appendDirectly(2, 0, 8, QByteArray("\x55", 1));
         appendDirectly(2, 0, 16, QByteArray("\x66\x77\x88", 3));
         runToACopy(60, true);
     },
     indexBehindList},
    {"ClearedAndRefilledBehindIndex",
     [] {
         ranges(2);
         PLC_driver.extendList.clear();
         for (int a = 5; a < 25; ++a)
             appendDirectly(2, 7, a, QByteArray("\x01\x02", 2));
         for (int a = 0; a < 10; ++a)
             appendDirectly(2, 0, 8 * a, QByteArray("\x03", 1));
         runToACopy(40, false);
     },
     indexBehindList},
    {"FilledBehindThenIndexed",
     [] {
         ranges(2);
         for (int a = 0; a < 30; ++a)
             appendDirectly(2, 7, a, QByteArray("\x09\x08", 2));
         ExtendFindSameVar(9, 9, 9); // rebuilds the index: the first copies win
     },
     nullptr},
};

// One call into the per-station image, done with the lookup given; a read
// leaves what it read in out.
struct Operation {
    const char *name;
    std::function<void(Lookup, QByteArray &out)> run;
};

void readInto(Lookup lookup, QByteArray &out, int areaType, int address, int count)
{
    station_image::read(PLC_driver.image, out, 2, areaType, address, count, lookup);
}

const Operation kOperations[] = {
    {"StoreWords", [](Lookup l, QByteArray &) { storeWords(l, 2, 7, 0, 60); }},
    {"StoreWordsWider", [](Lookup l, QByteArray &) { storeWords(l, 2, 7, 10, 70); }},
    {"StoreWordsTwice",
     [](Lookup l, QByteArray &) {
         storeWords(l, 2, 7, 0, 40, 2);
         storeWords(l, 2, 7, 0, 40, 3);
     }},
    {"StoreWordsAtAreaEnd", [](Lookup l, QByteArray &) { storeWords(l, 2, 7, 9985, 30); }},
    {"StoreWordsAtSmallAreaEnd", [](Lookup l, QByteArray &) { storeWords(l, 2, 8, 245, 20); }},
    {"StoreWordsFromNegative", [](Lookup l, QByteArray &) { storeWords(l, 2, 7, -7, 20); }},
    {"StoreWordsOutsideArea", [](Lookup l, QByteArray &) { storeWords(l, 2, 7, 10003, 5); }},
    {"StoreWordsShortReply",
     [](Lookup l, QByteArray &) { storeReply(l, 2, 7, 0, 4 * 60, 4 * 35 + 3); }},
    {"StoreBits", [](Lookup l, QByteArray &) { storeBytesOfBits(l, 2, 0, 0, 60); }},
    {"StoreBitsWider", [](Lookup l, QByteArray &) { storeBytesOfBits(l, 2, 0, 80, 70); }},
    {"StoreBitsUnaligned", [](Lookup l, QByteArray &) { storeBytesOfBits(l, 2, 0, 13, 20); }},
    {"StoreBitsFromNegative", [](Lookup l, QByteArray &) { storeBytesOfBits(l, 2, 0, -21, 8); }},
    {"StoreBitsAtSmallAreaEnd", [](Lookup l, QByteArray &) { storeBytesOfBits(l, 2, 5, 230, 6); }},
    {"StoreBitsShortReply", [](Lookup l, QByteArray &) { storeReply(l, 2, 0, 0, 2 * 60, 61); }},
    {"WriteWords", [](Lookup l, QByteArray &) { write(l, 2, 7, 5, 30, wordBytes(60)); }},
    {"WriteWordsHalfGiven", [](Lookup l, QByteArray &) { write(l, 2, 7, 50, 20, wordBytes(21)); }},
    {"WriteWordsAroundArea",
     [](Lookup l, QByteArray &) {
         write(l, 2, 7, -3, 8, wordBytes(16));
         write(l, 2, 8, 250, 10, wordBytes(20));
     }},
    {"WriteBits", [](Lookup l, QByteArray &) { write(l, 2, 0, 3, 100, bitValues(100)); }},
    {"WriteBitsFewerValues", [](Lookup l, QByteArray &) { write(l, 2, 0, 60, 40, bitValues(9)); }},
    {"WriteBitsAroundArea",
     [](Lookup l, QByteArray &) {
         write(l, 2, 0, -10, 30, bitValues(30));
         write(l, 2, 5, 240, 30, bitValues(30));
     }},
    {"ReadWords", [](Lookup l, QByteArray &out) { readInto(l, out, 7, 0, 80); }},
    {"ReadWordsAroundArea",
     [](Lookup l, QByteArray &out) {
         QByteArray second;
         readInto(l, out, 7, -4, 12);
         readInto(l, second, 7, 9990, 20);
         out += second;
     }},
    {"ReadBits", [](Lookup l, QByteArray &out) { readInto(l, out, 0, 5, 200); }},
    {"ReadBitsAroundArea",
     [](Lookup l, QByteArray &out) {
         QByteArray second;
         readInto(l, out, 0, -9, 30);
         readInto(l, second, 5, 250, 20);
         out += second;
     }},
    {"StoreWriteRead",
     [](Lookup l, QByteArray &out) {
         storeWords(l, 2, 7, 20, 30);
         write(l, 2, 7, 25, 10, wordBytes(20));
         storeBytesOfBits(l, 2, 0, 8, 10);
         write(l, 2, 0, 30, 20, bitValues(20));
         readInto(l, out, 7, 15, 40);
         QByteArray bits;
         readInto(l, bits, 0, 0, 120);
         out += bits;
     }},
};

void PrintTo(const Before &before, std::ostream *os)
{
    *os << before.name;
}

void PrintTo(const Operation &operation, std::ostream *os)
{
    *os << operation.name;
}

// The cells as text, one per line: key, then the value's bytes or "null".
std::string cellsText(const QList<EXTENDVAR> &list)
{
    std::ostringstream text;
    for (const EXTENDVAR &c : list) {
        text << c.station << '/' << c.areaType << '/' << c.address << ' '
             << (c.value.isNull() ? std::string("null") : c.value.toHex(' ').toStdString()) << '\n';
    }
    return text.str();
}

struct Outcome {
    std::string cells;
    QHash<ExtendKey, int> index;
    QByteArray read;
    QVector<quint64> records; // the cells' quality records, one a cell
};

class StationLookup : public ::testing::TestWithParam<std::tuple<Before, Operation>>
{
  protected:
    void SetUp() override
    {
        resetInstance(PLC_driver);
        std::get<0>(GetParam()).make();
        before_ = PLC_driver.extendList;
        beforeIndex_ = PLC_driver.extendIndex;
        beforeText_ = cellsText(before_);
    }
    void TearDown() override { resetInstance(PLC_driver); }

    // The operation done from the cells made before, with lookup. The copy
    // kept of those cells shares their values, so the operation must detach
    // every value it changes.
    Outcome outcome(Lookup lookup)
    {
        PLC_driver.extendList = before_;
        PLC_driver.extendIndex = beforeIndex_;
        PLC_driver.quality.cells.clear();
        Outcome o;
        std::get<1>(GetParam()).run(lookup, o.read);
        o.cells = cellsText(PLC_driver.extendList);
        o.index = PLC_driver.extendIndex;
        o.records = PLC_driver.quality.cells;
        o.records.resize(PLC_driver.extendList.size());
        EXPECT_EQ(cellsText(before_), beforeText_) << "a shared value was changed in place";
        return o;
    }

    QList<EXTENDVAR> before_;
    QHash<ExtendKey, int> beforeIndex_;
    std::string beforeText_;
};

TEST_P(StationLookup, RunFindsTheCellsTheIndexFinds)
{
    const Before &before = std::get<0>(GetParam());
    if (before.holds) {
        ASSERT_TRUE(before.holds()) << "the cells before are not what " << before.name << " says";
    }

    const Outcome plain = outcome(Lookup::byIndex);
    const Outcome run = outcome(Lookup::byRun);
    EXPECT_EQ(run.cells, plain.cells);
    EXPECT_EQ(run.read.toHex(' ').toStdString(), plain.read.toHex(' ').toStdString());
    EXPECT_EQ(run.index.size(), plain.index.size());
    EXPECT_TRUE(run.index == plain.index);
    EXPECT_TRUE(run.records == plain.records) << "the cells' quality records differ";
}

INSTANTIATE_TEST_SUITE_P(EveryClass, StationLookup,
                         ::testing::Combine(::testing::ValuesIn(kBefore),
                                            ::testing::ValuesIn(kOperations)),
                         [](const ::testing::TestParamInfo<StationLookup::ParamType> &info) {
                             return std::string(std::get<0>(info.param).name) + "_" +
                                    std::get<1>(info.param).name;
                         });

} // namespace
