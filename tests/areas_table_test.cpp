// The area table's arithmetic at the edges of the int range: an address or
// a count near INT_MAX must neither wrap nor reach past the area.
#include "areas/area_table.h"

#include <gtest/gtest.h>

#include <climits>

namespace
{

struct InsideCase {
    int areaType;
    qint64 address;
    qint64 count;
    qint64 inside;
};

// CTest names the test by this: what the case is, not its bytes.
void PrintTo(const InsideCase &c, std::ostream *os)
{
    *os << "area " << c.areaType << ", " << c.count << " from " << c.address << " -> " << c.inside
        << " inside";
}

class UnitsInside : public ::testing::TestWithParam<InsideCase>
{
};

TEST_P(UnitsInside, CutsAtTheAreasEnd)
{
    const InsideCase c = GetParam();
    const qint64 n = areas::unitsInside(areas::areaUnits(c.areaType), c.address, c.count);
    if (c.inside > 0)
        EXPECT_EQ(n, c.inside);
    else
        EXPECT_LE(n, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Edges, UnitsInside,
    ::testing::Values(InsideCase{7, 9990, 20, 10}, InsideCase{7, 0, INT_MAX, 10000},
                      InsideCase{7, INT_MAX, INT_MAX, 0}, InsideCase{7, INT_MAX, 1, 0},
                      InsideCase{8, 255, 1, 1}, InsideCase{8, 256, 1, 0},
                      InsideCase{0, 4095, INT_MAX, 1}, InsideCase{5, 1, 254, 254}));

TEST(AreaByteAddress, LargeAddressesDoNotWrap)
{
    EXPECT_EQ(areas::wordByteAddress(7, INT_MAX), 0x80 + 2 * qint64(INT_MAX));
    EXPECT_EQ(areas::bitByteAddress(0, INT_MAX), 0xA0 + qint64(INT_MAX) / 8);
    // An area the table does not know has base 0.
    EXPECT_EQ(areas::wordByteAddress(12, 3), 6);
    EXPECT_EQ(areas::bitByteAddress(-1, 16), 2);
}

} // namespace
