// Storing data replies into the single-station image.
#include "driver_fixture.h"

#include <climits>
#include <cstring>
#include <vector>

namespace
{

// Compares the image after a store with a snapshot taken before it. Call answer() before store(),
// because the store takes its area, address and range from the head of sendQueue.
class StoreTest : public DriverTest
{
  protected:
    // Puts the frame the reply answers at the head of sendQueue.
    void answer(int areaType, int address, int dataPos, int dataLen)
    {
        Protocol p;
        p.dataPos = dataPos;
        p.dataLen = dataLen;
        // The count is 0, yet the cases below expect data to be stored, so the amount has to come
        // from dataLen and the reply, not from the request.
        p.var = makeVar(areaType, address, 0);
        setSendQueue({p});
    }
    void store(const QByteArray &reply)
    {
        QByteArray r = reply;
        SaveToLocalDataErea(&r);
    }
    // The ten arrays, one entry per area type.
    static std::vector<QByteArray> image()
    {
        const Tarvik &d = PLC_driver;
        // The position in this list is the area type, which expectOthersUnchanged relies on.
        // sizeof gives the full size in bytes because the members are arrays.
        const std::vector<std::pair<const void *, size_t>> parts = {
            {d.bitArea0, sizeof d.bitArea0},   {d.bitArea1, sizeof d.bitArea1},
            {d.bitArea2, sizeof d.bitArea2},   {d.bitArea3, sizeof d.bitArea3},
            {d.bitArea4, sizeof d.bitArea4},   {d.bitArea5, sizeof d.bitArea5},
            {d.bitArea6, sizeof d.bitArea6},   {d.wordArea7, sizeof d.wordArea7},
            {d.wordArea8, sizeof d.wordArea8}, {d.wordArea9, sizeof d.wordArea9}};
        std::vector<QByteArray> all;
        // QByteArray copies the bytes here, so a snapshot does not follow later stores.
        for (const auto &p : parts)
            all.emplace_back(static_cast<const char *>(p.first), int(p.second));
        return all;
    }
    // Every area but `except` is as in `before`.
    static void expectOthersUnchanged(const std::vector<QByteArray> &before, int except)
    {
        const std::vector<QByteArray> now = image();
        for (size_t t = 0; t < now.size(); ++t)
            if (int(t) != except) {
                EXPECT_EQ(now[t], before[t]) << "area " << t << " changed";
            }
    }
};

struct WordStoreCase {
    const char *name;
    int areaType, address, dataPos, dataLen;
    const char *reply;
    int first;                     // first word checked
    std::vector<quint16> expected; // words from `first` on
};

TEST_F(StoreTest, WordReplies)
{
    // Four characters make a word, low byte first: 3412 is stored as 0x1234. An expected 0xAAAA is
    // the fill, a word that must stay untouched. Hex escapes stand in string pieces of their own,
    // since a digit after one would be read as part of it. The characters of G:?@ count as 0, A, F
    // and 0, giving bytes 0x0A and 0xF0 and the word 0xF00A. At address -1 the first word falls
    // before the area and 0x5678 lands in word 0.
    const WordStoreCase cases[] = {
        {"two words",
         7,
         10,
         2,
         8,
         "\x06"
         "\x02"
         "34127856"
         "\x03"
         "C8",
         10,
         {0x1234, 0x5678, 0xAAAA}},
        {"lower-case digits", 8, 0, 2, 4, "xxbeefyy", 0, {0xEFBE, 0xAAAA}},
        {"dataLen 6 stores one word", 9, 3, 0, 6, "3412785600", 2, {0xAAAA, 0x1234, 0xAAAA}},
        {"cut short after the first word", 7, 20, 2, 12, "..34127", 20, {0x1234, 0xAAAA, 0xAAAA}},
        {"dataLen 0", 7, 0, 2, 0, "..3412", 0, {0xAAAA}},
        {"negative dataPos", 7, 0, -2, 8, "34127856", 0, {0xAAAA, 0xAAAA}},
        {"dataPos past the reply", 7, 0, 9, 4, "34127856", 0, {0xAAAA}},
        {"dataLen far past the reply", 7, 0, 0, INT_MAX, "341278", 0, {0x1234, 0xAAAA}},
        {"both at the int limit", 7, 0, INT_MAX, INT_MAX, "34127856", 0, {0xAAAA}},
        {"non-hex characters keep four bits", 8, 0, 0, 4, "G:?@", 0, {0xF00A}},
        {"bytes above 0x7F count as unsigned",
         8,
         0,
         0,
         4,
         "\xC1"
         "0"
         "\xFF"
         "1",
         0,
         {0x81A0}},
        {"last word of area 7", 7, 9999, 0, 8, "34127856", 9998, {0xAAAA, 0x1234}},
        {"last word of area 9", 9, 255, 0, 8, "34127856", 254, {0xAAAA, 0x1234}},
        {"negative address starts inside", 7, -1, 0, 8, "34127856", 0, {0x5678, 0xAAAA}},
        {"address past area 9 stores nothing", 9, 256, 0, 8, "34127856", 254, {0xAAAA, 0xAAAA}},
        {"address far below the area", 8, INT_MIN, 0, 8, "34127856", 0, {0xAAAA}},
    };
    for (const WordStoreCase &c : cases) {
        SCOPED_TRACE(c.name);
        resetDriver();
        quint16 *area = c.areaType == 7   ? PLC_driver.wordArea7
                        : c.areaType == 8 ? PLC_driver.wordArea8
                                          : PLC_driver.wordArea9;
        const int size = c.areaType == 7 ? 10000 : 256;
        // A reset leaves zeros; this fill makes even a wrongly stored 0 visible.
        for (int i = 0; i < size; ++i)
            area[i] = 0xAAAA;
        const std::vector<QByteArray> before = image();
        answer(c.areaType, c.address, c.dataPos, c.dataLen);
        store(QByteArray(c.reply));
        for (size_t i = 0; i < c.expected.size(); ++i)
            EXPECT_EQ(area[c.first + int(i)], c.expected[i]) << "word " << c.first + int(i);

        expectOthersUnchanged(before, c.areaType);
    }
}

// address counts bits but firstByte counts bytes: bit 16 is byte 2. Two characters make a byte,
// high digit first, and an expected 0xCC is a byte left as filled.
struct BitStoreCase {
    const char *name;
    int areaType, address, dataPos, dataLen;
    const char *reply;
    int firstByte;
    std::vector<quint8> expected;
};

TEST_F(StoreTest, BitReplies)
{
    // Bit 4088 is byte 511, the last of area 4, so the second 81 is dropped. At address -8 the 11
    // falls on byte -1 and A5 lands in byte 0.
    const BitStoreCase cases[] = {
        {"one byte at bit 16", 0, 16, 2, 2, "..A5..", 2, {0xA5, 0xCC}},
        {"lower-case", 3, 16, 2, 2, "..a5", 2, {0xA5}},
        {"all eight bits replaced", 1, 0, 0, 4, "0F00", 0, {0x0F, 0x00, 0xCC}},
        {"cut short", 2, 8, 0, 6, "1234", 1, {0x12, 0x34, 0xCC}},
        {"last byte of area 4", 4, 4088, 0, 4, "8181", 510, {0xCC, 0x81}},
        {"last byte of area 6", 6, 248, 0, 6, "818181", 30, {0xCC, 0x81}},
        {"negative dataPos", 0, 0, -1, 2, "A5", 0, {0xCC}},
        {"negative address starts inside", 5, -8, 0, 4, "11A5", 0, {0xA5, 0xCC}},
        {"address past area 6 stores nothing", 6, 256, 0, 4, "8181", 30, {0xCC, 0xCC}},
    };
    for (const BitStoreCase &c : cases) {
        SCOPED_TRACE(c.name);
        resetDriver();
        quint8 *area = nullptr;
        // In bytes: 4096 bits for areas 0 to 4, and 256 bits for areas 5 and 6.
        int size = 512;
        switch (c.areaType) {
        case 0:
            area = PLC_driver.bitArea0;
            break;
        case 1:
            area = PLC_driver.bitArea1;
            break;
        case 2:
            area = PLC_driver.bitArea2;
            break;
        case 3:
            area = PLC_driver.bitArea3;
            break;
        case 4:
            area = PLC_driver.bitArea4;
            break;
        case 5:
            area = PLC_driver.bitArea5;
            size = 32;
            break;
        default:
            area = PLC_driver.bitArea6;
            size = 32;
            break;
        }
        // 0xCC has both set and clear bits, so merging instead of replacing would show: 0x0F over
        // it gives 0xCF by OR and 0x0C by AND.
        std::memset(area, 0xCC, size_t(size));
        const std::vector<QByteArray> before = image();
        answer(c.areaType, c.address, c.dataPos, c.dataLen);
        store(QByteArray(c.reply));
        for (size_t i = 0; i < c.expected.size(); ++i)
            EXPECT_EQ(area[c.firstByte + int(i)], c.expected[i]) << "byte " << c.firstByte + int(i);
        expectOthersUnchanged(before, c.areaType);
    }
}

TEST_F(StoreTest, StoredBitsReadBackThroughTheHostRead)
{
    answer(0, 16, 2, 2);
    store("..A5");
    QString addr = "10"; // word 1, bit 0: bit 16
    QByteArray out;
    // 0xA5 is 1010 0101 in binary and is read from its lowest bit up, one output byte for each
    // bit.
    EXPECT_EQ(GetRegisterData(nullptr, 0, addr, 0, &out, 8), 1);
    EXPECT_EQ(toHex(out), "01 00 01 00 00 01 00 01");
}

TEST_F(StoreTest, NothingToStoreInto)
{
    const std::vector<QByteArray> before = image();
    answer(10, 0, 0, 4);
    store("FFFF");
    answer(-1, 0, 0, 4);
    store("FFFF");
    setSendQueue({});
    store("FFFF");
    // A frame for area 7 is queued again so that the null reply, and after it the missing
    // settings, are the only reason left for storing nothing.
    answer(7, 0, 0, 4);
    SaveToLocalDataErea(nullptr);
    SetComInfo(nullptr);
    store("FFFF");
    EXPECT_EQ(image(), before);
}

TEST_F(StoreTest, RoutinesTakeTheirRangeFromTheHeadFrame)
{
    // Called directly with an image array, the area's end still holds.
    answer(9, 254, 0, 16);
    // Sixteen characters make four words, but from word 254 only two fit in the 256, so 3333 and
    // 4444 must be dropped.
    QByteArray reply("1111222233334444");
    SaveWordToUS(&reply, PLC_driver.wordArea9);
    EXPECT_EQ(PLC_driver.wordArea9[254], 0x1111);
    EXPECT_EQ(PLC_driver.wordArea9[255], 0x2222);
    EXPECT_EQ(PLC_driver.extendIndex.size(), 0); // the member behind the image is intact

    // The head frame, not any later one, describes the reply.
    Protocol later;
    // This frame covers byte 0 of area 6 and the head frame byte 1 (bit 8), so a store that went
    // by the wrong frame would show in byte 0.
    later.dataPos = 0;
    later.dataLen = 2;
    later.var = makeVar(6, 0, 1);
    queueFrame(later);
    answer(6, 8, 0, 2);
    queueFrame(later);
    QByteArray bits("5A");
    SaveBitToUC(&bits, PLC_driver.bitArea6);
    EXPECT_EQ(PLC_driver.bitArea6[1], 0x5A);
    EXPECT_EQ(PLC_driver.bitArea6[0], 0x00);
}

} // namespace
