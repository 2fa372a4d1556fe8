// The host's words for the driver's numbers and for a rejected reply, on
// their own over every class of input. The result codes' words are the
// library's: the test links it and hands the host its TarvikResultText, as
// the host's DriverApi does once it has loaded the library.
#include "frame_trace.h"
#include "result_words.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{

// Checks the words the host shows for result codes, callback statuses, sources and malformed
// replies by calling the word functions directly, with no process or serial line. The global
// environment first hands the library's text function to the host's code, and the result words
// tested after that depend on it. Tables of cases drive the result codes and the reply faults,
// each comparing one produced text with the exact text expected. The last test joins both parts, a
// code's words and a fault's text, into one outcome line.
class LibraryWords : public ::testing::Environment
{
  public:
    void SetUp() override { useResultText(&TarvikResultText); }
};

// Registered during static initialisation, so that SetUp has run before the first test starts.
// GoogleTest takes ownership of the object and deletes it, so nothing here may do so.
const ::testing::Environment *const libraryWords =
    ::testing::AddGlobalTestEnvironment(new LibraryWords);

struct CodeCase {
    int code;
    const char *meaning;
};

// CTest names the test by this: what the case is, not its bytes.
void PrintTo(const CodeCase &c, std::ostream *os)
{
    *os << "code " << c.code << ": " << c.meaning;
}

// The cases show how codes are built: a failure kind spans twelve codes, and 100 is added when the
// request was another node's. So 143 is 100 + 43, and 43 lies in 41 to 52, "nothing received". 183
// is 100 + 83, one past the range that ends at 82, so it is unknown.
class ResultCodes : public ::testing::TestWithParam<CodeCase>
{
};

TEST_P(ResultCodes, HaveTheirMeaning)
{
    EXPECT_EQ(resultMeaning(GetParam().code).toStdString(), GetParam().meaning) << GetParam().code;
}

// Each failure kind at both ends of its owner-kind range and one past it.
INSTANTIATE_TEST_SUITE_P(
    Host, ResultCodes,
    ::testing::Values(CodeCase{0, "reply failed, frame sent again"}, CodeCase{1, "good reply"},
                      CodeCase{100, "good reply to another node's request"},
                      CodeCase{10, "unknown result code"},
                      CodeCase{11, "reply rejected (framing, check sum or kind wrong)"},
                      CodeCase{22, "reply rejected (framing, check sum or kind wrong)"},
                      CodeCase{23, "unknown result code"}, CodeCase{41, "nothing received"},
                      CodeCase{52, "nothing received"}, CodeCase{53, "unknown result code"},
                      CodeCase{71, "reply of the wrong length"},
                      CodeCase{82, "reply of the wrong length"},
                      CodeCase{83, "unknown result code"},
                      CodeCase{111, "reply rejected (framing, check sum or kind wrong), another "
                                    "node's request"},
                      CodeCase{143, "nothing received, another node's request"},
                      CodeCase{182, "reply of the wrong length, another node's request"},
                      CodeCase{183, "unknown result code"}, CodeCase{-1, "unknown result code"},
                      CodeCase{200, "unknown outcome"}));

TEST(CallbackStatus, HasItsMeaning)
{
    EXPECT_EQ(callbackMeaning(1), "read done");
    EXPECT_TRUE(callbackMeaning(2).startsWith("read failed"));
    EXPECT_EQ(callbackMeaning(3), "unknown status");
    // The named constants must give the same words as the raw numbers 1 and 2.
    EXPECT_EQ(callbackMeaning(TARVIK_CALLBACK_DONE), callbackMeaning(1));
    EXPECT_EQ(callbackMeaning(TARVIK_CALLBACK_FAILED), callbackMeaning(2));
}

TEST(SourceWords, NameEverySourceAndNoOther)
{
    for (const int source : {TARVIK_SOURCE_READ_LIST, TARVIK_SOURCE_WRITES, TARVIK_SOURCE_ONCE}) {
        const SourceWords *const words = sourceWords(source);
        // ASSERT, not EXPECT: it leaves the test on null, before the pointer is used here and in
        // the key check after the loop.
        ASSERT_NE(words, nullptr) << source;
        EXPECT_GT(std::strlen(words->name), 0u) << source;
        EXPECT_GT(std::strlen(words->key), 0u) << source;
    }
    EXPECT_STREQ(sourceWords(TARVIK_SOURCE_WRITES)->key, "write");
    EXPECT_EQ(sourceWords(-1), nullptr);
    EXPECT_EQ(sourceWords(3), nullptr);
}

struct FaultCase {
    const char *name;
    QByteArray frame;
    QByteArray reply;
    // Expected length of the reply in bytes, or -1 to accept any length from 5 up.
    int expected;
    const char *fault; // "" when the reply's form is right
};

void PrintTo(const FaultCase &c, std::ostream *os)
{
    *os << c.name;
}

class ReplyFaults : public ::testing::TestWithParam<FaultCase>
{
};

TEST_P(ReplyFaults, NameTheByteAndWhatWasExpected)
{
    const FaultCase &c = GetParam();
    EXPECT_EQ(replyFault(c.frame, c.reply, c.expected).toStdString(), c.fault);
}

const QByteArray probe("\x05", 1);
// The literal is split before C0 because a hex escape takes every hex digit that follows it:
// unsplit, it would read as \x04C0. The reply below is split for the same reason.
const QByteArray request("\x02gFC8004\x04"
                         "C0");
// ACK, '0', body "341200", EOT and the sum of body and EOT (0x12E: "2E").
const QByteArray good =
    QByteArray("\x06"
               "0341200\x04",
               9) +
    QByteArray::number(0x33 + 0x34 + 0x31 + 0x32 + 0x30 + 0x30 + 0x04, 16).toUpper().right(2);

// Takes the bytes by value, so the shared good reply stays intact for the other cases.
QByteArray withByte(QByteArray bytes, int at, char value)
{
    bytes[at] = value;
    return bytes;
}

// One fault is named per reply, and the order matters. With byte 8 changed to 03 the sum no longer
// matches either (0x12D, not 0x12E), yet the EOT is what gets reported. In bodyChanged, '4'
// becomes '5' at byte 3, so the sum rises to 0x12F and "2F" is expected. An unprintable sum digit
// is shown as a dot.
INSTANTIATE_TEST_SUITE_P(
    Host, ReplyFaults,
    ::testing::Values(
        FaultCase{"probeGood", probe, QByteArray("\x06", 1), 1, ""},
        FaultCase{"probeNak", probe, QByteArray("\x15", 1), 1, "byte 0 is 15, expected 06 (ACK)"},
        FaultCase{"probeSilent", probe, QByteArray(), 1, "nothing received"},
        FaultCase{"probeLong", probe, QByteArray("\x06\x06", 2), 1, "2 bytes, expected 1"},
        FaultCase{"requestGood", request, good, 11, ""},
        FaultCase{"anyLengthGood", request, good, -1, ""},
        FaultCase{"short", request, good.left(6), 11, "6 bytes, expected 11"},
        FaultCase{"tooShortForAnyReply", request, good.left(4), -1,
                  "4 bytes, shorter than any reply (5)"},
        FaultCase{"noAck", request, withByte(good, 0, 0x15), 11, "byte 0 is 15, expected 06 (ACK)"},
        FaultCase{"noEot", request, withByte(good, 8, 0x03), 11, "byte 8 is 03, expected 04 (EOT)"},
        FaultCase{"bodyChanged", request, withByte(good, 3, '5'), 11,
                  "check sum (bytes 9-10) is \"2E\", expected \"2F\""},
        FaultCase{"sumChanged", request, withByte(good, 10, '0'), 11,
                  "check sum (bytes 9-10) is \"20\", expected \"2E\""},
        FaultCase{"sumNotPrintable", request, withByte(good, 9, '\x01'), 11,
                  "check sum (bytes 9-10) is \".E\", expected \"2E\""}),
    [](const ::testing::TestParamInfo<FaultCase> &info) { return std::string(info.param.name); });

TEST(DescribeResult, GivesTheCodeInWordsAndTheFault)
{
    EXPECT_EQ(describeResult(1, true, "ignored"), "good, exchange done");
    EXPECT_EQ(describeResult(100, false, ""), "good");
    EXPECT_EQ(describeResult(0, false, "nothing received"),
              "failed, sent again (code 0): nothing received");
    // With code 0 the optional last argument supplies the cause: 72 lies in 71 to 82, so its words
    // and number replace the plain "(code 0)".
    EXPECT_EQ(describeResult(0, false, "3 bytes, expected 5", 72),
              "failed, sent again: reply of the wrong length (code 72): 3 bytes, expected 5");
    EXPECT_EQ(describeResult(42, true, "nothing received"), "dropped: nothing received (code 42)");
    // An empty fault beside a failure code means the form passed, so the text blames the content
    // instead.
    EXPECT_EQ(describeResult(12, true, ""),
              "dropped: reply rejected (framing, check sum or kind wrong) (code 12): the reply's "
              "form is right, its content does not answer the request");
}

} // namespace
