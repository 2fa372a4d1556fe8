// The per-station image of multi-station operation.
#include "driver_fixture.h"

#include <climits>

namespace
{

// Puts the driver in multi-station mode, where values live in the cells of extendList, one per
// station, area and address, with bits grouped eight to a cell. The helpers split in two: read,
// write and store go through the driver and may add cells, while scan and cell only look, so
// checking a cell never creates it.
class StationTest : public DriverTest
{
  protected:
    void SetUp() override
    {
        DriverTest::SetUp();
        info.multiStation = 1;
    }

    // Index of the cell by a plain scan, independent of the driver's index.
    static int scan(int station, int areaType, int address)
    {
        const QList<EXTENDVAR> &l = PLC_driver.extendList;
        for (int i = 0; i < l.size(); ++i)
            if (l[i].station == station && l[i].areaType == areaType && l[i].address == address)
                return i;
        // Returns the first match, or -1 without adding a cell, unlike ExtendFindSameVar, which
        // creates what it misses.
        return -1;
    }
    // Tells a cell that does not exist ("none") from one whose value was emptied (""); the
    // short-reply and half-word tests depend on that difference.
    static std::string cell(int station, int areaType, int address)
    {
        const int i = scan(station, areaType, address);
        return i < 0 ? "none" : toHex(PLC_driver.extendList[i].value);
    }
    // Missing cells inside the area are created by the read, so later size checks must count them.
    // The address is text in the area's own notation: "10" is bit 16 in area 2 but word 10 in area
    // 7.
    static QByteArray read(int areaType, const char *addr, int station, int count)
    {
        QString text = addr;
        QByteArray out;
        EXPECT_EQ(GetRegisterData(nullptr, areaType, text, station, &out, count), 1);
        return out;
    }
    static void write(int areaType, int address, int station, const QByteArray &data, int count)
    {
        RW_VAR v = makeVar(areaType, address, count, station);
        v.data = data;
        WriteDataToLocal(&v);
    }
    // The store takes its target from the frame in sendQueue, so the frame goes in first. The
    // var's count stays 0: dataLen sets the length, in hex characters, four to a word and two to
    // eight bits. The default dataPos skips two leading characters.
    static void store(int areaType, int address, int station, int dataLen, const QByteArray &reply,
                      int dataPos = 2)
    {
        Protocol p;
        p.dataPos = dataPos;
        p.dataLen = dataLen;
        p.var = makeVar(areaType, address, 0, station);
        setSendQueue({p});
        QByteArray r = reply;
        SaveToLocalDataErea(&r);
    }
};

TEST_F(StationTest, ReadingCreatesZeroCellsInOrder)
{
    // A fresh cell holds four zero bytes, but a word read takes two from each, hence six bytes
    // here.
    EXPECT_EQ(toHex(read(7, "100", 2, 3)), "00 00 00 00 00 00");
    ASSERT_EQ(PLC_driver.extendList.size(), 3);
    for (int i = 0; i < 3; ++i) {
        const EXTENDVAR &c = PLC_driver.extendList[i];
        EXPECT_EQ(c.station, 2);
        EXPECT_EQ(c.areaType, 7);
        EXPECT_EQ(c.address, 100 + i);
        EXPECT_EQ(toHex(c.value), "00 00 00 00");
    }
    // Bits 3 and 12 of area 5 (plain decimal bit numbers) live in cells 0 and 8.
    read(5, "3", 2, 1);
    read(5, "12", 2, 1);
    EXPECT_EQ(scan(2, 5, 0), 3);
    EXPECT_EQ(scan(2, 5, 8), 4);
    EXPECT_EQ(PLC_driver.extendList.size(), 5);
}

TEST_F(StationTest, LookupFindsOrCreatesOneCellPerKey)
{
    EXPECT_EQ(ExtendFindSameVar(1, 7, 5), 0);
    EXPECT_EQ(ExtendFindSameVar(2, 7, 5), 1);
    EXPECT_EQ(ExtendFindSameVar(1, 8, 5), 2);
    EXPECT_EQ(ExtendFindSameVar(1, 7, 6), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(ExtendFindSameVar(1, 7, 5), 0);
        EXPECT_EQ(ExtendFindSameVar(1, 7, 6), 3);
    }
    EXPECT_EQ(PLC_driver.extendList.size(), 4);
    EXPECT_EQ(PLC_driver.extendIndex.size(), 4);
    // Keys the hash could confuse stay apart.
    EXPECT_EQ(ExtendFindSameVar(-1, 7, 5), 4);
    EXPECT_EQ(ExtendFindSameVar(1, 7, -5), 5);
    EXPECT_EQ(ExtendFindSameVar(INT_MIN, INT_MAX, INT_MIN), 6);
    EXPECT_EQ(ExtendFindSameVar(-1, 7, 5), 4);
}

TEST_F(StationTest, LookupSurvivesAListChangedBehindItsIndex)
{
    ExtendFindSameVar(1, 7, 0);
    ExtendFindSameVar(1, 7, 1);
    dropStationCellsBehindIndex(); // index left stale
    // The old index still has this key at position 1, so the answer 0 requires checking the index
    // against the list.
    EXPECT_EQ(ExtendFindSameVar(1, 7, 1), 0);
    EXPECT_EQ(PLC_driver.extendList.size(), 1);

    EXTENDVAR direct;
    direct.station = 4;
    direct.areaType = 8;
    direct.address = 9;
    direct.value = hexBytes("12 34");
    addStationCellBehindIndex(direct); // not in the index
    // The cell must be found, not made again: a second one would bring the list to three.
    EXPECT_EQ(ExtendFindSameVar(4, 8, 9), 1);
    EXPECT_EQ(PLC_driver.extendList.size(), 2);
}

// Cells appended behind the index's back may repeat a key: the index then
// stays smaller than the list whatever it rebuilds. A key that no cell holds
// is still missing, and its lookup makes its own cell at the end.
TEST_F(StationTest, MissingKeyIsCreatedWhenTheListHoldsDuplicateKeys)
{
    ExtendFindSameVar(1, 7, 0);
    ExtendFindSameVar(1, 7, 1);
    EXTENDVAR twin;
    twin.station = 1;
    twin.areaType = 7;
    twin.address = 0;
    twin.value = hexBytes("AA BB");
    addStationCellBehindIndex(twin); // a second cell of key (1, 7, 0)

    EXPECT_EQ(ExtendFindSameVar(1, 7, 0), 0) << "the first cell of a key wins";
    // Positions 0 to 2 are taken by two distinct keys and the twin, so the new cell lands at 3.
    EXPECT_EQ(ExtendFindSameVar(1, 7, 5), 3);
    ASSERT_EQ(PLC_driver.extendList.size(), 4);
    const EXTENDVAR &made = PLC_driver.extendList.at(3);
    EXPECT_EQ(made.station, 1);
    EXPECT_EQ(made.areaType, 7);
    EXPECT_EQ(made.address, 5);
    EXPECT_EQ(toHex(made.value), "00 00 00 00");
    EXPECT_EQ(ExtendFindSameVar(1, 7, 5), 3);
    EXPECT_EQ(toHex(read(7, "4", 1, 3)), "00 00 00 00 00 00") << "cells 4 and 6 are new too";
    EXPECT_EQ(PLC_driver.extendList.size(), 6);
    EXPECT_EQ(ExtendFindSameVar(1, 7, 0), 0) << "the first cell of a key wins after rebuilds too";
}

TEST_F(StationTest, ManyCellsEachFoundAtItsIndex)
{
    // The address differs for every i, so each call makes a new key and its position equals i. The
    // backward pass then checks that growth moved none of them.
    for (int i = 0; i < 20000; ++i)
        ASSERT_EQ(ExtendFindSameVar(i % 7, 7 + i % 3, i), i);
    for (int i = 19999; i >= 0; i -= 37)
        ASSERT_EQ(ExtendFindSameVar(i % 7, 7 + i % 3, i), i);
    EXPECT_EQ(PLC_driver.extendList.size(), 20000);
}

TEST_F(StationTest, BitWritesChangeOneBitOfTheCellByte)
{
    write(0, 9, 1, hexBytes("01"), 1);
    // Bit 9 is bit 1 of the cell at address 8, giving 02. Setting bit 15 adds 80, and clearing bit
    // 9 leaves 80 alone.
    EXPECT_EQ(cell(1, 0, 8), "02");
    write(0, 15, 1, hexBytes("01"), 1);
    write(0, 9, 1, hexBytes("02"), 1); // anything but 1 clears
    EXPECT_EQ(cell(1, 0, 8), "80");
    EXPECT_EQ(PLC_driver.extendList.size(), 1);

    // Bits past the end of the values are skipped, but their cell exists.
    write(0, 20, 1, hexBytes("01"), 8);
    // Bits 20 to 27 span cells 16 and 24. Only bit 20 has a value, and 20 - 16 = 4 gives hex 10;
    // cell 24 keeps its initial zeros.
    EXPECT_EQ(cell(1, 0, 16), "10");
    EXPECT_EQ(cell(1, 0, 24), "00 00 00 00");
}

TEST_F(StationTest, StationsAreKeptApart)
{
    write(8, 3, 1, hexBytes("34 12"), 1);
    EXPECT_EQ(toHex(read(8, "3", 1, 1)), "34 12");
    EXPECT_EQ(toHex(read(8, "3", 2, 1)), "00 00");
    write(1, 5, 2, hexBytes("01"), 1);
    EXPECT_EQ(toHex(read(1, "5", 2, 1)), "01");
    EXPECT_EQ(toHex(read(1, "5", 1, 1)), "00");
}

TEST_F(StationTest, WordWritesSkipHalfGivenWords)
{
    write(7, 40, 1, hexBytes("11 22 33"), 2);
    EXPECT_EQ(cell(1, 7, 40), "11 22");
    // Unlike a bit write past its values, a word with only one byte given does not even create its
    // cell.
    EXPECT_EQ(cell(1, 7, 41), "none");
}

TEST_F(StationTest, StoredRepliesReadBack)
{
    store(7, 10, 3, 8,
          "\x06\x02"
          "34127856\x03");
    EXPECT_EQ(cell(3, 7, 10), "34 12");
    EXPECT_EQ(cell(3, 7, 11), "78 56");
    EXPECT_EQ(toHex(read(7, "10", 3, 2)), "34 12 78 56");

    store(2, 16, 3, 2,
          "\x06\x02"
          "a5");
    EXPECT_EQ(cell(3, 2, 16), "A5");
    // A5 is 1010 0101 in binary, read out from the lowest bit up; the lower-case digits of the
    // reply were accepted.
    EXPECT_EQ(toHex(read(2, "10", 3, 8)), "01 00 01 00 00 01 00 01");

    // The single-station arrays are not used.
    EXPECT_EQ(PLC_driver.wordArea7[10], 0);
    EXPECT_EQ(PLC_driver.bitArea2[2], 0);
}

TEST_F(StationTest, ShortReplyEmptiesTheCellsItLacks)
{
    write(8, 0, 1, hexBytes("AA AA BB BB"), 2);
    write(4, 0, 1, QByteArray(8, 1), 8);
    // The frame promises two words and the reply holds one. The second cell loses its old BB BB
    // instead of keeping a stale value, and reads as zeros.
    store(8, 0, 1, 8, "..1234");
    EXPECT_EQ(cell(1, 8, 0), "12 34");
    EXPECT_EQ(cell(1, 8, 1), "");
    EXPECT_EQ(toHex(read(8, "0", 1, 2)), "12 34 00 00");
    // A word write fills an empty cell again; a bit write skips it.
    write(8, 1, 1, hexBytes("BB BB"), 1);
    EXPECT_EQ(cell(1, 8, 1), "BB BB");

    store(4, 0, 1, 4, "..0F");
    EXPECT_EQ(cell(1, 4, 0), "0F");
    EXPECT_EQ(cell(1, 4, 8), "");
    // Setting one bit needs an existing byte to change, so the emptied cell stays empty, whereas a
    // word write replaces the whole value.
    write(4, 8, 1, hexBytes("01"), 1);
    EXPECT_EQ(cell(1, 4, 8), "");
    EXPECT_EQ(toHex(read(4, "8", 1, 1)), "00");
}

TEST_F(StationTest, NothingOutsideTheAreasGetsACell)
{
    struct Probe {
        int areaType;
        const char *firstOutside; // address text of the first address past the area
        int inside;               // number of cells for the last address inside
    };
    const Probe probes[] = {{0, "2560", 1},  {4, "2560", 1}, {5, "256", 1}, {6, "256", 1},
                            {7, "10000", 1}, {8, "256", 1},  {9, "256", 1}};
    for (const Probe &p : probes) {
        SCOPED_TRACE(p.areaType);
        // Each area starts from an empty list, so the sizes below count its cells alone.
        resetDriver();
        QString text = p.firstOutside;
        const int first = StringAddressToInt(p.areaType, text);
        const bool bits = p.areaType <= 6;
        const int width = bits ? 1 : 2;

        // Reads of the last address and beyond: zeros outside, no cells there.
        write(p.areaType, first - 1, 1, bits ? QByteArray(4, 1) : QByteArray(8, char(0xFF)), 4);
        EXPECT_EQ(PLC_driver.extendList.size(), p.inside);
        QString last = QString::number(first - 1);
        // For areas 0 to 4 the last bit, 4095, becomes "255" followed by "f".
        if (p.areaType <= 4) // word-and-hex-digit notation
            last = QString::number((first - 1) / 16) + QString::number((first - 1) % 16, 16);
        const QByteArray out = [&] {
            QByteArray o;
            GetRegisterData(nullptr, p.areaType, last, 1, &o, 3);
            return o;
        }();
        EXPECT_EQ(out, (bits ? QByteArray(1, 1) : QByteArray(2, char(0xFF))) +
                           QByteArray(2 * width, '\0'));
        QByteArray beyond;
        GetRegisterData(nullptr, p.areaType, text, 1, &beyond, 2);
        EXPECT_EQ(beyond, QByteArray(2 * width, '\0'));

        // A stored reply past the end.
        store(p.areaType, first, 1, 16, "..FFFFFFFFFFFFFFFF");
        EXPECT_EQ(PLC_driver.extendList.size(), p.inside);
        for (const EXTENDVAR &c : PLC_driver.extendList)
            EXPECT_LT(c.address, first);
    }
}

TEST_F(StationTest, CountsAreCutToTheAreaSize)
{
    QString zero = "0";
    QByteArray out;
    // The count is cut to the 256 words of area 8, giving 512 bytes and one cell per word; twice
    // INT_MAX would not fit in an int.
    EXPECT_EQ(GetRegisterData(nullptr, 8, zero, 1, &out, INT_MAX), 1);
    EXPECT_EQ(out.size(), 512);
    EXPECT_EQ(PLC_driver.extendList.size(), 256);

    // Adding dataPos to this dataLen would overflow an int, so the length has to be cut before the
    // end is computed.
    store(9, 0, 1, INT_MAX, "..1111");
    EXPECT_EQ(cell(1, 9, 0), "11 11");
    EXPECT_EQ(PLC_driver.extendList.size(), 256 + 256); // every cell of area 9 emptied
    EXPECT_EQ(cell(1, 9, 255), "");
}

TEST_F(StationTest, NegativeDataPosStoresNothing)
{
    // A negative position is refused before any cell is touched; a merely short reply would have
    // left emptied cells behind.
    store(7, 0, 1, 4, "1234", -1);
    store(7, 0, 1, 4, "1234", INT_MIN);
    EXPECT_TRUE(PLC_driver.extendList.isEmpty());
}

TEST_F(StationTest, UnknownAreasDoNothing)
{
    write(10, 0, 1, hexBytes("01 01"), 1);
    write(-1, 0, 1, hexBytes("01 01"), 1);
    store(10, 0, 1, 4, "..1234");
    QString zero = "0";
    QByteArray out("kept");
    // The call still returns 1 but leaves the output as it was, while an address past the end of a
    // known area yields zeros.
    EXPECT_EQ(GetRegisterData(nullptr, 10, zero, 1, &out, 2), 1);
    EXPECT_EQ(out, QByteArray("kept"));
    EXPECT_TRUE(PLC_driver.extendList.isEmpty());
}

} // namespace
