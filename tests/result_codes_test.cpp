// The public names of the driver's numbers (tarvik_codes.h): the words
// TarvikResultText gives for every family of result codes and at each
// family's edges, the constants against the codes, statuses and sources
// real exchanges produce, and the header as a C host sees it.
#include "driver_fixture.h"
#include "kit/replies.h"
#include "tarvik_codes.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

extern "C" {
extern const int tarvikCodesFromC[];
extern const int tarvikCodesFromCCount;
const char *tarvikResultTextFromC(int code);
}

namespace
{

const char kRejected[] = "reply rejected (framing, check sum or kind wrong)";
const char kNothing[] = "nothing received";
const char kWrongLength[] = "reply of the wrong length";
const char kRemote[] = ", another node's request";
const char kUnknown[] = "unknown result code";

std::string remote(const char *words)
{
    return std::string(words) + kRemote;
}

struct TextCase {
    const char *name;
    int code;
    std::string words;
};

void PrintTo(const TextCase &c, std::ostream *out)
{
    *out << c.name << " (" << c.code << ")";
}

class ResultText : public ::testing::TestWithParam<TextCase>
{
};

TEST_P(ResultText, GivesTheWordsOfTheCodesFamily)
{
    const char *const words = TarvikResultText(GetParam().code);
    ASSERT_NE(words, nullptr);
    EXPECT_EQ(words, GetParam().words) << GetParam().code;
}

// The numbers are written out: they are README's table, which never
// changes, and the named constants must keep to it.
INSTANTIATE_TEST_SUITE_P(
    Codes, ResultText,
    ::testing::Values(
        TextCase{"retried", 0, "reply failed, frame sent again"}, TextCase{"good", 1, "good reply"},
        TextCase{"goodRemote", 100, "good reply to another node's request"},
        TextCase{"rejectedBase", 10, kUnknown}, TextCase{"rejectedFirst", 11, kRejected},
        TextCase{"rejectedLast", 22, kRejected}, TextCase{"rejectedOnePast", 23, kUnknown},
        TextCase{"noReplyBase", 40, kUnknown}, TextCase{"noReplyFirst", 41, kNothing},
        TextCase{"noReplyLast", 52, kNothing}, TextCase{"noReplyOnePast", 53, kUnknown},
        TextCase{"wrongLengthBase", 70, kUnknown}, TextCase{"wrongLengthFirst", 71, kWrongLength},
        TextCase{"wrongLengthLast", 82, kWrongLength}, TextCase{"wrongLengthOnePast", 83, kUnknown},
        TextCase{"justBelowRemote", 99, kUnknown}, TextCase{"justAboveRemote", 101, kUnknown},
        TextCase{"remoteRejectedBase", 110, kUnknown},
        TextCase{"remoteRejectedFirst", 111, remote(kRejected)},
        TextCase{"remoteRejectedLast", 122, remote(kRejected)},
        TextCase{"remoteRejectedOnePast", 123, kUnknown},
        TextCase{"remoteNoReplyBase", 140, kUnknown},
        TextCase{"remoteNoReplyFirst", 141, remote(kNothing)},
        TextCase{"remoteNoReplyLast", 152, remote(kNothing)},
        TextCase{"remoteNoReplyOnePast", 153, kUnknown},
        TextCase{"remoteWrongLengthBase", 170, kUnknown},
        TextCase{"remoteWrongLengthFirst", 171, remote(kWrongLength)},
        TextCase{"remoteWrongLengthLast", 182, remote(kWrongLength)},
        TextCase{"remoteWrongLengthOnePast", 183, kUnknown},
        TextCase{"unknownOutcome", 200, "unknown outcome"}, TextCase{"minusOne", -1, kUnknown},
        TextCase{"minusEleven", -11, kUnknown}, TextCase{"minusHundredAndOne", -101, kUnknown},
        TextCase{"aThousand", 1000, kUnknown}, TextCase{"smallestInt", INT_MIN, kUnknown},
        TextCase{"largestInt", INT_MAX, kUnknown}),
    [](const ::testing::TestParamInfo<TextCase> &info) { return std::string(info.param.name); });

// Every number from well below to well above the codes: each family's
// constants bound exactly the numbers that get its words.
TEST(ResultTextSweep, FamiliesHoldExactlyTheNumbersTheirConstantsBound)
{
    const struct {
        int first, last;
        const char *words;
    } families[] = {
        {TARVIK_RESULT_REJECTED_FIRST, TARVIK_RESULT_REJECTED_LAST, kRejected},
        {TARVIK_RESULT_NO_REPLY_FIRST, TARVIK_RESULT_NO_REPLY_LAST, kNothing},
        {TARVIK_RESULT_WRONG_LENGTH_FIRST, TARVIK_RESULT_WRONG_LENGTH_LAST, kWrongLength},
    };
    for (int code = -400; code <= 400; ++code) {
        std::string want = kUnknown;
        if (code == TARVIK_RESULT_RETRIED || code == TARVIK_RESULT_GOOD ||
            code == TARVIK_RESULT_GOOD_REMOTE || code == TARVIK_RESULT_UNKNOWN_OUTCOME) {
            EXPECT_STRNE(TarvikResultText(code), kUnknown) << code;
            continue;
        }
        for (const auto &f : families) {
            if (code >= f.first && code <= f.last)
                want = f.words;
            if (code >= f.first + TARVIK_RESULT_REMOTE && code <= f.last + TARVIK_RESULT_REMOTE)
                want = remote(f.words);
        }
        EXPECT_EQ(TarvikResultText(code), want) << code;
    }
}

TEST(ResultTextSweep, FamiliesSpanOneCodePerOwnerStep)
{
    EXPECT_EQ(TARVIK_RESULT_REJECTED_LAST - TARVIK_RESULT_REJECTED_FIRST + 1,
              TARVIK_RESULT_OWNER_STEPS);
    EXPECT_EQ(TARVIK_RESULT_NO_REPLY_LAST - TARVIK_RESULT_NO_REPLY_FIRST + 1,
              TARVIK_RESULT_OWNER_STEPS);
    EXPECT_EQ(TARVIK_RESULT_WRONG_LENGTH_LAST - TARVIK_RESULT_WRONG_LENGTH_FIRST + 1,
              TARVIK_RESULT_OWNER_STEPS);
}

// The numbers are part of the binary interface (README's tables, the
// journal's records): a constant that moved would still agree with the
// library built from the same header, so they are pinned as numbers.
TEST(CodesHeader, KeepsTheNumbersOfTheTables)
{
    EXPECT_EQ(TARVIK_RESULT_REJECTED_BASE, 10);
    EXPECT_EQ(TARVIK_RESULT_NO_REPLY_BASE, 40);
    EXPECT_EQ(TARVIK_RESULT_WRONG_LENGTH_BASE, 70);
    EXPECT_EQ(TARVIK_RESULT_REMOTE, 100);
    EXPECT_EQ(TARVIK_RESULT_OWNER_STEPS, 12);
    EXPECT_EQ(TARVIK_RESULT_UNKNOWN_OUTCOME, 200);
    EXPECT_EQ(TARVIK_CALLBACK_DONE, 1);
    EXPECT_EQ(TARVIK_CALLBACK_FAILED, 2);
    EXPECT_EQ(TARVIK_SOURCE_READ_LIST, 0);
    EXPECT_EQ(TARVIK_SOURCE_WRITES, 1);
    EXPECT_EQ(TARVIK_SOURCE_ONCE, 2);
}

// A C translation unit sees the same numbers and the same function.
TEST(CodesHeader, ReadsTheSameFromC)
{
    const int fromCpp[] = {
        TARVIK_RESULT_RETRIED,
        TARVIK_RESULT_GOOD,
        TARVIK_RESULT_GOOD_REMOTE,
        TARVIK_RESULT_REMOTE,
        TARVIK_RESULT_OWNER_STEPS,
        TARVIK_RESULT_REJECTED_FIRST,
        TARVIK_RESULT_REJECTED_LAST,
        TARVIK_RESULT_NO_REPLY_FIRST,
        TARVIK_RESULT_NO_REPLY_LAST,
        TARVIK_RESULT_WRONG_LENGTH_FIRST,
        TARVIK_RESULT_WRONG_LENGTH_LAST,
        TARVIK_RESULT_UNKNOWN_OUTCOME,
        TARVIK_CALLBACK_DONE,
        TARVIK_CALLBACK_FAILED,
        TARVIK_SOURCE_READ_LIST,
        TARVIK_SOURCE_WRITES,
        TARVIK_SOURCE_ONCE,
    };
    ASSERT_EQ(tarvikCodesFromCCount, int(sizeof fromCpp / sizeof fromCpp[0]));
    for (int i = 0; i < tarvikCodesFromCCount; ++i)
        EXPECT_EQ(tarvikCodesFromC[i], fromCpp[i]) << "constant " << i;
    EXPECT_EQ(tarvikResultTextFromC(43), TarvikResultText(43));
}

// The constants against what the driver reports: DataCom's result codes,
// the callback's statuses and the sources of real exchanges.
std::vector<int> gStatuses;
void recordStatus(int, int, int, int status)
{
    gStatuses.push_back(status);
}

using kit::Reply;
enum class From { ReadList, Write, Once };

struct ExchangeCase {
    const char *name;
    From from;
    bool remote;
    int ownerKind;
    Reply fault;
    int code;   // DataCom's last result, from the public constants
    int source; // TARVIK_SOURCE_...
    int status; // the callback's status; 0 for none
};

void PrintTo(const ExchangeCase &c, std::ostream *out)
{
    *out << c.name;
}

class CodesOfExchanges : public DriverTest, public ::testing::WithParamInterface<ExchangeCase>
{
  protected:
    void SetUp() override
    {
        DriverTest::SetUp();
        gStatuses.clear();
        info.localNode = 3;
        info.retryLimit = 1;
        RegistCallBackFuncIntf(recordStatus, 0);
    }
};

// The probe is acknowledged; the request's reply has the case's fault.
QByteArray faulty(const Protocol &p, Reply fault)
{
    return kit::isProbe(p) ? goodReply(p) : kit::reply(p, fault);
}

TEST_P(CodesOfExchanges, AreTheNamedOnes)
{
    const ExchangeCase c = GetParam();
    RW_VAR v = makeVar(7, 4, 2, info.stationNo);
    v.ownerKind = c.ownerKind;
    v.ownerId = 1;
    v.nodeId = c.remote ? info.localNode + 1 : info.localNode;
    switch (c.from) {
    case From::ReadList:
        queueRead(v);
        break;
    case From::Write:
        v.rwFlag = 1;
        v.data = QByteArray("\x01\x00\x02\x00", 4);
        queueWrite(v);
        break;
    case From::Once:
        queueOnce(v);
        break;
    }
    // Every DataCom result until the exchange ends: the probe's, the
    // retries', the last one.
    std::vector<int> codes;
    int source = -1;
    for (int guard = 0; guard < 16; ++guard) {
        const int code = step([&](const Protocol &p) { return faulty(p, c.fault); });
        if (code < 0)
            break;
        codes.push_back(code);
        source = PLC_driver.source;
        if (PLC_driver.sendQueue.isEmpty())
            break;
    }
    // An acknowledged probe is a good reply too, of this node or another's.
    const int good = c.remote ? TARVIK_RESULT_GOOD_REMOTE : TARVIK_RESULT_GOOD;
    ASSERT_GE(codes.size(), 2u) << "probe and request";
    EXPECT_EQ(codes.front(), good) << "the probe's acknowledgement";
    EXPECT_EQ(codes.back(), c.code);
    if (c.fault != Reply::Good) {
        // retryLimit 1: the failed reply is retried before the drop.
        const std::vector<int> between(codes.begin() + 1, codes.end() - 1);
        EXPECT_NE(std::find(between.begin(), between.end(), TARVIK_RESULT_RETRIED), between.end());
        for (const int code : between)
            EXPECT_TRUE(code == TARVIK_RESULT_RETRIED || code == good) << code;
    }
    EXPECT_EQ(source, c.source);
    EXPECT_EQ(gStatuses, c.status ? std::vector<int>{c.status} : std::vector<int>{});
    EXPECT_STRNE(TarvikResultText(codes.back()), kUnknown);
    EXPECT_EQ(std::strstr(TarvikResultText(codes.back()), "another node") != nullptr, c.remote);
}

INSTANTIATE_TEST_SUITE_P(
    Exchanges, CodesOfExchanges,
    ::testing::Values(
        ExchangeCase{"goodRead", From::ReadList, false, 0, Reply::Good, TARVIK_RESULT_GOOD,
                     TARVIK_SOURCE_READ_LIST, 0},
        ExchangeCase{"goodReadOfAnotherNode", From::ReadList, true, 0, Reply::Good,
                     TARVIK_RESULT_GOOD_REMOTE, TARVIK_SOURCE_READ_LIST, 0},
        ExchangeCase{"goodWrite", From::Write, false, 2, Reply::Good, TARVIK_RESULT_GOOD,
                     TARVIK_SOURCE_WRITES, 0},
        ExchangeCase{"goodOneShot", From::Once, false, 4, Reply::Good, TARVIK_RESULT_GOOD,
                     TARVIK_SOURCE_ONCE, TARVIK_CALLBACK_DONE},
        ExchangeCase{"silentOneShotOfOwnerKindZero", From::Once, false, 0, Reply::Nothing,
                     TARVIK_RESULT_NO_REPLY_FIRST, TARVIK_SOURCE_ONCE, TARVIK_CALLBACK_FAILED},
        ExchangeCase{"silentReadOfOwnerKindEleven", From::ReadList, false, 11, Reply::Nothing,
                     TARVIK_RESULT_NO_REPLY_LAST, TARVIK_SOURCE_READ_LIST, 0},
        ExchangeCase{"shortReplyToAWrite", From::Write, false, 2, Reply::Short,
                     TARVIK_RESULT_WRONG_LENGTH_BASE + 3, TARVIK_SOURCE_WRITES, 0},
        ExchangeCase{"shortReplyOfAnotherNode", From::ReadList, true, 11, Reply::Short,
                     TARVIK_RESULT_REMOTE + TARVIK_RESULT_WRONG_LENGTH_LAST,
                     TARVIK_SOURCE_READ_LIST, 0},
        ExchangeCase{"badSumOfOwnerKindTwelve", From::ReadList, false, 12, Reply::Corrupt,
                     TARVIK_RESULT_REJECTED_FIRST, TARVIK_SOURCE_READ_LIST, 0},
        ExchangeCase{"badSumOfAnotherNode", From::Write, true, 5, Reply::Corrupt,
                     TARVIK_RESULT_REMOTE + TARVIK_RESULT_REJECTED_BASE + 6, TARVIK_SOURCE_WRITES,
                     0}),
    [](const ::testing::TestParamInfo<ExchangeCase> &info) {
        return std::string(info.param.name);
    });

} // namespace
