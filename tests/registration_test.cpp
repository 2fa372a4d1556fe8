// The driver instance after load, registration and address texts.
#include "driver_fixture.h"

#include <climits>
#include <ostream>

namespace
{

// Grows when the driver calls countingCallback. The registration test expects it to be still zero,
// which shows that neither registering nor unregistering invokes the callback.
int gCalls = 0;
void countingCallback(int, int, int, int)
{
    ++gCalls;
}

// Plain TEST without the DriverTest fixture: no set-up code runs before these checks, and a test
// that ran earlier in the same process could already have changed PLC_driver.
TEST(Instance, StateRightAfterLoad)
{
    // Nothing has run yet in this process but static initialisation.
    EXPECT_EQ(PLC_driver.source, 100);
    EXPECT_TRUE(PLC_driver.readList.isEmpty());
    EXPECT_TRUE(PLC_driver.writeList.isEmpty());
    EXPECT_TRUE(PLC_driver.onceList.isEmpty());
    EXPECT_TRUE(PLC_driver.sendQueue.isEmpty());
    EXPECT_TRUE(PLC_driver.extendList.isEmpty());
    EXPECT_EQ(PLC_driver.comInfo, nullptr);
    EXPECT_EQ(PLC_driver.callBack, nullptr);
    EXPECT_FALSE(PLC_driver.commFailed);
    // The size comes from sizeof on the member, which spans the whole area as long as the member
    // is an array and not a pointer.
    const auto allZero = [](const void *p, size_t n) {
        const auto *b = static_cast<const unsigned char *>(p);
        for (size_t i = 0; i < n; ++i)
            if (b[i])
                return false;
        return true;
    };
    EXPECT_TRUE(allZero(PLC_driver.bitArea0, sizeof PLC_driver.bitArea0));
    EXPECT_TRUE(allZero(PLC_driver.bitArea6, sizeof PLC_driver.bitArea6));
    EXPECT_TRUE(allZero(PLC_driver.wordArea7, sizeof PLC_driver.wordArea7));
    EXPECT_TRUE(allZero(PLC_driver.wordArea9, sizeof PLC_driver.wordArea9));
}

TEST(Registration, SetComInfoClearsOnlyWords10And13)
{
    COM_INFO ci = usualSettings();
    ci.hostWord0 = 7;
    ci.hostWord10 = 55;
    ci.hostWord13 = 66;
    ci.retryCount = 3;
    ci.frameTotal = 2;
    ci.frameIndex = 1;
    ci.cycleDone = 1;
    SetComInfo(&ci);
    EXPECT_EQ(PLC_driver.comInfo, &ci);
    EXPECT_EQ(ci.hostWord10, 0);
    EXPECT_EQ(ci.hostWord13, 0);
    EXPECT_EQ(ci.hostWord0, 7);
    EXPECT_EQ(ci.retryCount, 3);
    EXPECT_EQ(ci.frameTotal, 2);
    EXPECT_EQ(ci.frameIndex, 1);
    EXPECT_EQ(ci.cycleDone, 1);
    SetComInfo(nullptr);
    EXPECT_EQ(PLC_driver.comInfo, nullptr);
}

TEST(Registration, QueryFinishFlagIsAlwaysOne)
{
    SetComInfo(nullptr);
    EXPECT_EQ(QueryFinishFlag(), 1);
    COM_INFO ci = usualSettings();
    SetComInfo(&ci);
    EXPECT_EQ(QueryFinishFlag(), 1);
    SetComInfo(nullptr);
}

TEST(Registration, CallbackAndLocalRegisters)
{
    RegistCallBackFuncIntf(countingCallback, 42);
    EXPECT_EQ(PLC_driver.callBack, &countingCallback);
    EXPECT_EQ(PLC_driver.callBackArg, 42);
    RegistCallBackFuncIntf(nullptr, 0);
    EXPECT_EQ(PLC_driver.callBack, nullptr);
    EXPECT_EQ(gCalls, 0);

    FlashLocalRegister(1, -2, 3);
    EXPECT_EQ(LB, 1);
    EXPECT_EQ(LW, -2);
    EXPECT_EQ(RWI, 3);
}

class AddListReadVarTest : public DriverTest
{
};

TEST_F(AddListReadVarTest, AppendsAnUnchangedCopy)
{
    RW_VAR v = makeVar(7, 10, 8);
    v.label = "tank";
    v.data = "ab";
    EXPECT_EQ(AddListReadVar(&v), 1);
    // Changing the caller's record after the call must not reach the stored entry. Writing data[0]
    // detaches the caller's QByteArray from any copy that shares its buffer.
    v.address = 99;
    v.label = "other";
    v.data[0] = 'z';
    ASSERT_EQ(PLC_driver.readList.size(), 1);
    EXPECT_EQ(PLC_driver.readList[0].address, 10);
    EXPECT_EQ(PLC_driver.readList[0].label, QString("tank"));
    EXPECT_EQ(PLC_driver.readList[0].data, QByteArray("ab"));
    // The return value follows the list length: 1 for the first record, 2 for the second.
    EXPECT_EQ(AddListReadVar(&v), 2);
}

TEST_F(AddListReadVarTest, NullRecordIsRefused)
{
    EXPECT_EQ(AddListReadVar(nullptr), 0);
    EXPECT_TRUE(PLC_driver.readList.isEmpty());
}

TEST_F(AddListReadVarTest, WorksBeforeSetComInfo)
{
    SetComInfo(nullptr);
    RW_VAR v = makeVar(7, 1, 1);
    EXPECT_EQ(AddListReadVar(&v), 1);
}

struct AddressCase {
    int areaType;
    const char *text;
    int expected;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// AddressCase; without it a failing case would be printed as raw bytes.
void PrintTo(const AddressCase &c, std::ostream *os)
{
    *os << "area " << c.areaType << " \"" << c.text << "\" -> " << c.expected;
}

class AddressText : public ::testing::TestWithParam<AddressCase>
{
};

TEST_P(AddressText, ParsesByArea)
{
    const AddressCase c = GetParam();
    QString text = QString::fromLatin1(c.text);
    EXPECT_EQ(StringAddressToInt(c.areaType, text), c.expected);
    EXPECT_EQ(PLCAddressChangeIntef(c.areaType, &text), c.expected);
}

// For areas 0 to 4 the last character is the bit and the rest the word: "12A" is 12 * 16 + 10 =
// 202, "-1A" is -16 + 10 = -6, and "1g" is 16 because a last character that is no hex digit counts
// as 0. "134217727F" gives 2147483632 + 15, exactly INT_MAX; one bit more is refused with -1.
// Empty text is -1 here but 0 for the decimal areas, where unreadable or overflowing text is 0 as
// well.
INSTANTIATE_TEST_SUITE_P(
    Table, AddressText,
    ::testing::Values(
        // Word in decimal, bit in hexadecimal, for areas 0 to 4.
        AddressCase{2, "", -1}, AddressCase{2, "7", 7}, AddressCase{2, "3C", 60},
        AddressCase{0, "12A", 202}, AddressCase{1, "10", 16}, AddressCase{4, "F", 15},
        AddressCase{3, "f", 15}, AddressCase{0, "1g", 16}, AddressCase{0, "x", 0},
        AddressCase{0, "0", 0}, AddressCase{4, "100F", 1615},
        // Plain decimal for every other area type.
        AddressCase{7, "3C", 0}, AddressCase{5, "25", 25}, AddressCase{-1, "12", 12},
        AddressCase{6, "", 0}, AddressCase{9, "-4", -4}, AddressCase{10, "12", 12},
        AddressCase{8, "99999999999", 0},
        // Largest word numbers: the bit number must fit an int.
        AddressCase{0, "134217727F", INT_MAX}, AddressCase{0, "1342177280", -1},
        AddressCase{0, "2147483647F", -1}, AddressCase{0, "-1A", -6}));

// A null pointer gives -1 even for a decimal area, where empty text gives 0.
TEST(AddressTextNull, NullTextIsNotAnAddress)
{
    EXPECT_EQ(PLCAddressChangeIntef(0, nullptr), -1);
    EXPECT_EQ(PLCAddressChangeIntef(7, nullptr), -1);
}

TEST(Records, PassRetValueCopiesFieldsAndEmptiesData)
{
    RW_VAR s;
    s.ownerKind = 1;
    s.ownerId = 2;
    s.rwFlag = 1;
    s.relayMode = 4;
    s.nodeId = 5;
    s.result = 6;
    s.label = "L";
    s.addrText = "A";
    s.areaType = 9;
    s.address = 10;
    s.station = 11;
    s.count = 12;
    s.aux1 = 13;
    s.aux2 = 14;
    s.data = "values";
    RW_VAR t;
    t.data = "old";
    passRetValue(s, t);
    EXPECT_TRUE(t.data.isEmpty());
    EXPECT_EQ(s.data, QByteArray("values"));
    EXPECT_EQ(t.ownerKind, 1);
    EXPECT_EQ(t.ownerId, 2);
    EXPECT_EQ(t.rwFlag, 1);
    EXPECT_EQ(t.relayMode, 4);
    EXPECT_EQ(t.nodeId, 5);
    EXPECT_EQ(t.result, 6);
    EXPECT_EQ(t.label, QString("L"));
    EXPECT_EQ(t.addrText, QString("A"));
    EXPECT_EQ(t.areaType, 9);
    EXPECT_EQ(t.address, 10);
    EXPECT_EQ(t.station, 11);
    EXPECT_EQ(t.count, 12);
    EXPECT_EQ(t.aux1, 13);
    EXPECT_EQ(t.aux2, 14);
}

TEST(Records, CopiesShareUntilChanged)
{
    RW_VAR a;
    a.data = "1234";
    RW_VAR b = a;
    // Writing through the non-const index detaches the buffer: a becomes x234 and b keeps 1234.
    // The same holds one level down, where p.var.data turns into xy34 and q stays at x234.
    a.data[0] = 'x';
    EXPECT_EQ(b.data, QByteArray("1234"));
    Protocol p;
    p.frame = "abc";
    p.var = a;
    Protocol q = p;
    p.frame[0] = 'z';
    p.var.data[1] = 'y';
    EXPECT_EQ(q.frame, QByteArray("abc"));
    EXPECT_EQ(q.var.data, QByteArray("x234"));
}

} // namespace
