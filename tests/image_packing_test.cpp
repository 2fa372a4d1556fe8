// Bit and word packing of the register image: value arrays in and out,
// and the bounds of every area.
#include "driver_fixture.h"

#include <climits>
#include <cstring>
#include <vector>

namespace
{

// Raw view of one image array, for comparing snapshots.
struct AreaView {
    // Equals the element's index in allAreas(), which lets tests use an area number as a
    // subscript.
    int areaType;
    void *data;
    // Size of the array itself, used to copy it whole: 4096 bits take 512 bytes, 10000 words take
    // 20000.
    size_t bytes;
    int addresses; // bits of a bit area, words of a word area
};

// The order matters: element t must describe area t, because othersUnchanged() and
// AreaBoundsTest::area() index the result by area number. The data pointers refer to the live
// arrays in PLC_driver, so writing through them changes the image.
std::vector<AreaView> allAreas()
{
    Tarvik &d = PLC_driver;
    return {{0, d.bitArea0, sizeof d.bitArea0, 4096},  {1, d.bitArea1, sizeof d.bitArea1, 4096},
            {2, d.bitArea2, sizeof d.bitArea2, 4096},  {3, d.bitArea3, sizeof d.bitArea3, 4096},
            {4, d.bitArea4, sizeof d.bitArea4, 4096},  {5, d.bitArea5, sizeof d.bitArea5, 256},
            {6, d.bitArea6, sizeof d.bitArea6, 256},   {7, d.wordArea7, sizeof d.wordArea7, 10000},
            {8, d.wordArea8, sizeof d.wordArea8, 256}, {9, d.wordArea9, sizeof d.wordArea9, 256}};
}

// The QByteArray constructor copies the bytes, so a snapshot keeps its contents when the image
// changes afterwards.
std::vector<QByteArray> snapshot()
{
    std::vector<QByteArray> s;
    for (const AreaView &a : allAreas())
        s.emplace_back(static_cast<const char *>(a.data), int(a.bytes));
    return s;
}

// Every area but `except` is byte for byte as in `before`.
::testing::AssertionResult othersUnchanged(const std::vector<QByteArray> &before, int except)
{
    const std::vector<QByteArray> now = snapshot();
    // The index t doubles as the area number. The area under test is skipped because the caller
    // expects it to change and checks its contents separately.
    for (size_t t = 0; t < now.size(); ++t)
        if (int(t) != except && now[t] != before[t])
            return ::testing::AssertionFailure() << "area " << t << " changed";
    return ::testing::AssertionSuccess();
}

using PackingTest = DriverTest;

struct BitWriteCase {
    const char *name;
    quint8 initial; // byte 1 of area 0 before the write
    int start;
    QByteArray values;
    int count;
    quint8 expected; // byte 1 afterwards
};

TEST_F(PackingTest, BitWritesChangeOnlyTheirBits)
{
    // A bit number splits into byte and mask: 13 is byte 1, bit 5, mask 0x20, so 0x41 becomes 0x61
    // and 0xFF becomes 0xDF. In the case with 10 bits and 4 values only bits 8 to 11 are written,
    // giving low digit 5 and leaving the F above it alone.
    const BitWriteCase cases[] = {
        {"bit 13 set", 0x00, 13, hexBytes("01"), 1, 0x20},
        {"bit 13 set keeps others", 0x41, 13, hexBytes("01"), 1, 0x61},
        {"bit 13 cleared", 0xFF, 13, hexBytes("00"), 1, 0xDF},
        {"value 2 clears", 0xFF, 13, hexBytes("02"), 1, 0xDF},
        {"value FF clears", 0xFF, 13, hexBytes("FF"), 1, 0xDF},
        {"bit 8 is mask 01", 0x00, 8, hexBytes("01"), 1, 0x01},
        {"10 bits from 4 values change 4", 0xF0, 8, hexBytes("01 00 01 00"), 10, 0xF5},
        {"count 0", 0x5A, 8, hexBytes("01 01"), 0, 0x5A},
        {"negative count", 0x5A, 8, hexBytes("01 01"), -4, 0x5A},
    };
    for (const BitWriteCase &c : cases) {
        SCOPED_TRACE(c.name);
        PLC_driver.bitArea0[1] = c.initial;
        QByteArray values = c.values;
        SetBitToUC(c.start, PLC_driver.bitArea0, &values, c.count);
        EXPECT_EQ(PLC_driver.bitArea0[1], c.expected);
        // The neighbouring bytes show that a count running past byte 1 did not spill over when the
        // values had run out.
        EXPECT_EQ(PLC_driver.bitArea0[0], 0);
        EXPECT_EQ(PLC_driver.bitArea0[2], 0);
    }
}

TEST_F(PackingTest, WordWritesNeverHalfWriteAWord)
{
    for (int i = 0; i < 3; ++i)
        PLC_driver.wordArea8[i] = 0xAAAA;
    // Five bytes make two whole words, low byte first, and one odd byte. BC has no partner, so
    // word 2 must keep 0xAAAA rather than become a mix of old and new.
    QByteArray values = hexBytes("34 12 78 56 BC");
    SetWordToUS(0, PLC_driver.wordArea8, &values, 3);
    EXPECT_EQ(PLC_driver.wordArea8[0], 0x1234);
    EXPECT_EQ(PLC_driver.wordArea8[1], 0x5678);
    EXPECT_EQ(PLC_driver.wordArea8[2], 0xAAAA);

    // A count of zero, a negative count and a null value array each leave the words as they are.
    SetWordToUS(0, PLC_driver.wordArea8, &values, 0);
    SetWordToUS(0, PLC_driver.wordArea8, &values, -1);
    SetWordToUS(0, PLC_driver.wordArea8, nullptr, 2);
    EXPECT_EQ(PLC_driver.wordArea8[0], 0x1234);
}

TEST_F(PackingTest, ReadsFillInPlaceAndNeverTruncate)
{
    PLC_driver.wordArea7[4] = 0x1234;
    PLC_driver.wordArea7[5] = 0xBEEF;
    // Prefilled and longer than the six bytes read, so the last four 77s show that the array is
    // neither cleared nor shortened.
    QByteArray out(10, char(0x77));
    GetWordFromUS(out, PLC_driver.wordArea7, 4, 3);
    EXPECT_EQ(toHex(out), "34 12 EF BE 00 00 77 77 77 77");

    // Bit 6 is mask 0x40 of byte 0 and bit 9 is mask 0x02 of byte 1, so reading bits 6 to 9
    // crosses a byte boundary and gives 1, 0, 0, 1, one byte per bit.
    PLC_driver.bitArea2[0] = 0x40;
    PLC_driver.bitArea2[1] = 0x02;
    QByteArray bits;
    GetBitFromUC(bits, PLC_driver.bitArea2, 6, 4);
    EXPECT_EQ(toHex(bits), "01 00 00 01");

    QByteArray none;
    GetBitFromUC(none, PLC_driver.bitArea2, 0, 0);
    GetWordFromUS(none, PLC_driver.wordArea7, 0, -3);
    EXPECT_TRUE(none.isEmpty());
}

// Each area at its last address and beyond, through the raw routines.
class AreaBoundsTest : public DriverTest, public ::testing::WithParamInterface<int>
{
  protected:
    AreaView area() const { return allAreas()[size_t(GetParam())]; }
    bool bits() const { return GetParam() <= 6; }

    // Start and count are in addresses, whereas the values take one byte per bit or two per word.
    void write(int start, int count, const QByteArray &v)
    {
        QByteArray values = v;
        if (bits())
            SetBitToUC(start, static_cast<quint8 *>(area().data), &values, count);
        else
            SetWordToUS(start, static_cast<quint16 *>(area().data), &values, count);
    }
    // The array is taken by value, so a caller can pass prefilled bytes and see which of them the
    // read replaced.
    QByteArray read(int start, int count, QByteArray out = QByteArray())
    {
        if (bits())
            GetBitFromUC(out, static_cast<quint8 *>(area().data), start, count);
        else
            GetWordFromUS(out, static_cast<quint16 *>(area().data), start, count);
        return out;
    }
    // Values for n addresses, every one on (bits) or 0xFFFF (words).
    QByteArray allOn(int n) const
    {
        // Bits need the value 1 exactly, since any other byte, 0xFF included, clears the bit.
        return bits() ? QByteArray(n, 1) : QByteArray(2 * n, char(0xFF));
    }
    int width() const { return bits() ? 1 : 2; }
};

TEST_P(AreaBoundsTest, LastAddressIsServedAndNothingBeyondIsTouched)
{
    const int last = area().addresses - 1;
    const std::vector<QByteArray> before = snapshot();

    // A write of three from the last address: only the last one lands.
    write(last, 3, allOn(3));
    EXPECT_TRUE(othersUnchanged(before, GetParam()));
    EXPECT_EQ(read(last, 1), allOn(1));
    EXPECT_EQ(read(last - 1, 1), QByteArray(width(), '\0'));

    // A read of three from there: the last value, then zeros in place of
    // the addresses outside the area.
    QByteArray expected = allOn(1) + QByteArray(2 * width(), '\0');
    EXPECT_EQ(read(last, 3), expected);
    EXPECT_EQ(read(last + 1, 2), QByteArray(2 * width(), '\0'));
    // The second address would be INT_MAX + 1, which an int cannot hold, so the bounds check must
    // not form that sum in 32 bits.
    EXPECT_EQ(read(INT_MAX, 2), QByteArray(2 * width(), '\0'));
    // Bytes of the caller's array beyond the values stay as they were.
    EXPECT_EQ(read(last + 1, 1, QByteArray(4, 'x')),
              QByteArray(width(), '\0') + QByteArray(4 - width(), 'x'));

    // Far beyond, with arithmetic that would overflow in 32 bits.
    write(INT_MAX - 1, 10, allOn(10));
    write(INT_MAX, INT_MAX, allOn(4));
    EXPECT_TRUE(othersUnchanged(before, GetParam()));
}

TEST_P(AreaBoundsTest, CountsAreCutToTheAreaSize)
{
    const int n = area().addresses;
    const std::vector<QByteArray> before = snapshot();
    // A hundred values more than the area has addresses, so it is the area's size and not the end
    // of the values that stops the write.
    write(0, INT_MAX, allOn(n + 100));
    EXPECT_TRUE(othersUnchanged(before, GetParam()));
    const QByteArray all = read(0, INT_MAX);
    EXPECT_EQ(all.size(), n * width());
    EXPECT_EQ(all, allOn(n));
    // The count is cut to the size of the area, not to what remains after the start. For area 8
    // that still gives 512 bytes, though addresses 256 to 260 lie outside.
    EXPECT_EQ(read(5, INT_MAX).size(), n * width());
}

TEST_P(AreaBoundsTest, NegativePositionsAreNotTouched)
{
    const std::vector<QByteArray> before = snapshot();
    // Values keep their place: the first two belong to -2 and -1 and are dropped, the other two
    // land at 0 and 1. Address 2 staying zero shows that they were not shifted up.
    write(-2, 4, allOn(4));
    write(INT_MIN, 8, allOn(8));
    EXPECT_TRUE(othersUnchanged(before, GetParam()));
    EXPECT_EQ(read(-2, 4), QByteArray(2 * width(), '\0') + allOn(2));
    EXPECT_EQ(read(2, 1), QByteArray(width(), '\0'));
}

INSTANTIATE_TEST_SUITE_P(EveryArea, AreaBoundsTest, ::testing::Range(0, 10));

TEST_F(PackingTest, PointerIntoAnAreaIsBoundedByTheRestOfIt)
{
    const std::vector<QByteArray> before = snapshot();
    QByteArray values(20, char(0xFF));
    // From word 250 only six words remain, so four of the ten values are dropped. The limit has to
    // come from where the pointer lies inside the area.
    SetWordToUS(0, PLC_driver.wordArea8 + 250, &values, 10);
    EXPECT_TRUE(othersUnchanged(before, 8));
    EXPECT_EQ(PLC_driver.wordArea8[255], 0xFFFF);
    QByteArray out;
    // Two words remain from 254, so the count of 4 is cut to 2 and the result has four bytes,
    // without zeros added.
    GetWordFromUS(out, PLC_driver.wordArea8 + 254, 0, 4);
    EXPECT_EQ(toHex(out), "FF FF FF FF");

    const std::vector<QByteArray> beforeBits = snapshot();
    QByteArray ones(16, 1);
    // Byte 31 is the last of area 5, so only eight of the sixteen ones fit.
    SetBitToUC(0, PLC_driver.bitArea5 + 31, &ones, 16);
    EXPECT_TRUE(othersUnchanged(beforeBits, 5));
    EXPECT_EQ(PLC_driver.bitArea5[31], 0xFF);
    EXPECT_EQ(PLC_driver.bitArea5[30], 0x00);
}

TEST_F(PackingTest, CallerStorageIsTakenAsGivenButNeverBelowItsStart)
{
    // Storage outside the image: the caller vouches for its size.
    std::vector<quint8> bits(1024, 0);
    QByteArray one(1, 1);
    // Bit 5000 lies beyond the 4096 bits of the largest bit area, so clipping to an image size
    // would lose it. It is bit 0 of byte 625.
    SetBitToUC(5000, bits.data(), &one, 1);
    EXPECT_EQ(bits[625], 0x01);
    QByteArray out;
    GetBitFromUC(out, bits.data(), 5000, 1);
    EXPECT_EQ(toHex(out), "01");

    std::vector<quint16> words(8, 0);
    QByteArray w = hexBytes("11 11 22 22 33 33");
    // The value for word -1 is dropped, and the next two go to words 0 and 1.
    SetWordToUS(-1, words.data(), &w, 3);
    EXPECT_EQ(words[0], 0x2222);
    EXPECT_EQ(words[1], 0x3333);
    out.clear();
    GetWordFromUS(out, words.data(), -1, 2);
    EXPECT_EQ(toHex(out), "00 00 22 22");

    // A null area is no storage at all.
    SetBitToUC(0, nullptr, &one, 1);
    GetBitFromUC(out, nullptr, 0, 1);
    EXPECT_EQ(toHex(out), "00 00 22 22");
}

} // namespace
