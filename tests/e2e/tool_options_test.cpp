// The tools' option toolkit on its own: numbers, JSON files, baud rates,
// and README's area table against the driver's facts.
#include "area_reach.h"
#include "input_file.h"
#include "json_file.h"
#include "line_settings.h"
#include "link/frame_limits.h"
#include "option_numbers.h"

#include <QtCore/QFile>
#include <QtCore/QRegularExpression>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

#include <ostream>
#include <sys/stat.h>

using namespace tool_options;

namespace
{

// One text with the inclusive range it is parsed against. The value is compared only for accepted
// texts; refused rows carry 0 as a filler.
struct WholeCase {
    const char *text;
    qint64 low;
    qint64 high;
    bool ok;
    qint64 value;
};

// CTest names the test by this: what the case is, not its bytes.
void PrintTo(const WholeCase &c, std::ostream *os)
{
    *os << '"' << c.text << "\" in " << c.low << ".." << c.high;
    if (c.ok)
        *os << " -> " << c.value;
    else
        *os << " refused";
}

class WholeNumbers : public ::testing::TestWithParam<WholeCase>
{
};

TEST_P(WholeNumbers, AreWholeAndInRangeOrRefused)
{
    const WholeCase &c = GetParam();
    // A start value that no row expects, so a parser that writes its output before refusing the
    // text is caught.
    qint64 value = -12345;
    EXPECT_EQ(parseWhole(QString::fromLatin1(c.text), c.low, c.high, &value), c.ok) << c.text;
    EXPECT_EQ(value, c.ok ? c.value : -12345) << "a refused number leaves the value alone";
}

// Several refused rows would be in range if read loosely, so their form alone must refuse them:
// "1e3" would be 1000 within 0..10000, "-0x1" would be -1 within -10..10, and "1.7" and "12abc"
// start with usable digits. "65536" and "-32769" lie one step outside their ranges.
// "99999999999999999999" does not even fit in a qint64, whose largest value is
// 9223372036854775807.
INSTANTIATE_TEST_SUITE_P(
    Toolkit, WholeNumbers,
    ::testing::Values(WholeCase{"1500", 0, 65535, true, 1500}, WholeCase{" 7 ", 0, 9, true, 7},
                      WholeCase{"-1", -32768, 65535, true, -1}, WholeCase{"0x1F", 0, 255, true, 31},
                      WholeCase{"0XfF", 0, 255, true, 255},
                      WholeCase{"010", 0, 255, true, 10}, // decimal, not octal
                      WholeCase{"65536", 0, 65535, false, 0},
                      WholeCase{"-32769", -32768, 0, false, 0}, WholeCase{"1.7", 0, 100, false, 0},
                      WholeCase{"1e3", 0, 10000, false, 0}, WholeCase{"1e20", 0, 100, false, 0},
                      WholeCase{"1e18", 0, 100, false, 0},
                      WholeCase{"99999999999999999999", 0, 100, false, 0},
                      WholeCase{"nan", 0, 100, false, 0}, WholeCase{"", 0, 100, false, 0},
                      WholeCase{"12abc", 0, 100, false, 0}, WholeCase{"-0x1", -10, 10, false, 0},
                      WholeCase{"0x", 0, 10, false, 0}));

// The range is not part of the row: the test below uses 0.001 to 1e6 for all of them.
struct RealCase {
    const char *text;
    bool ok;
    double value;
};

void PrintTo(const RealCase &c, std::ostream *os)
{
    *os << '"' << c.text << '"';
    if (c.ok)
        *os << " -> " << c.value;
    else
        *os << " refused";
}

class RealNumbers : public ::testing::TestWithParam<RealCase>
{
};

TEST_P(RealNumbers, AreFiniteAndInRangeOrRefused)
{
    const RealCase &c = GetParam();
    // Lies below the accepted range, so it cannot be mistaken for a parsed result.
    double value = -1.0;
    EXPECT_EQ(parseReal(QString::fromLatin1(c.text), 0.001, 1e6, &value), c.ok) << c.text;
    // Exact comparison is sound here, because 2, 0.5, 0.25 and 1000 have exact binary forms.
    EXPECT_EQ(value, c.ok ? c.value : -1.0);
}

// NaN compares false with both bounds, so a plain "below low or above high" check would let it
// through; it needs a check of its own. "0" and "-1" fall below 0.001 and "1e20" lies above 1e6.
// "0x10" and "2s" would be 16 and 2, both in range, and are refused for their form. Exponents are
// accepted here, unlike for whole numbers.
INSTANTIATE_TEST_SUITE_P(Toolkit, RealNumbers,
                         ::testing::Values(RealCase{"2", true, 2.0}, RealCase{"0.5", true, 0.5},
                                           RealCase{".25", true, 0.25}, RealCase{"1e3", true, 1e3},
                                           RealCase{"nan", false, 0}, RealCase{"NaN", false, 0},
                                           RealCase{"inf", false, 0}, RealCase{"-inf", false, 0},
                                           RealCase{"1e20", false, 0}, RealCase{"0", false, 0},
                                           RealCase{"-1", false, 0}, RealCase{"0x10", false, 0},
                                           RealCase{"2s", false, 0}, RealCase{"", false, 0}));

TEST(JsonNumbers, OnlyWholeNumbersInRangeAreIntegers)
{
    // Numbers from a JSON document arrive as doubles, so wholeness has to be tested on the value.
    // The upper bound itself is accepted.
    EXPECT_TRUE(wholeJsonNumber(255.0, 0, 255));
    // 1.7 is in range but has a fraction, while 256 and -1 lie one step outside. 1e20 is too large
    // for a 64-bit integer, so the range must be checked before any conversion, which would be
    // undefined for it.
    for (const double bad : {1.7, 1e20, 1e18, 256.0, -1.0, std::nan("")})
        EXPECT_FALSE(wholeJsonNumber(bad, 0, 255)) << bad;
}

TEST(BaudRates, StandardRatesOnlyUnlessCustomIsAsked)
{
    QString error;
    for (const int rate : {300, 1200, 9600, 19200, 115200})
        EXPECT_TRUE(checkBaud(rate, false, &error)) << rate;
    EXPECT_FALSE(checkBaud(12345, false, &error));
    // The refusal has to name the option that would allow the rate, so the user learns the way out
    // from the message.
    EXPECT_TRUE(error.contains("--custom-baud")) << error.toStdString();
    EXPECT_TRUE(checkBaud(12345, true, &error));
    // Asking for a custom rate lifts the list of standard rates but not the limits: zero and one
    // above the highest custom rate are still refused.
    EXPECT_FALSE(checkBaud(0, true, &error));
    EXPECT_FALSE(checkBaud(kHighestCustomBaud + 1, true, &error));
}

// The place is that of the second key's opening quote, with lines and columns counted from 1. Rows
// without a duplicate leave key, line and column unused.
struct DuplicateCase {
    const char *name;
    const char *json;
    bool duplicate;
    const char *key;
    int line;
    int column;
};

void PrintTo(const DuplicateCase &c, std::ostream *os)
{
    *os << c.name;
}

class DuplicateKeys : public ::testing::TestWithParam<DuplicateCase>
{
};

TEST_P(DuplicateKeys, AreFoundWithTheirPlace)
{
    const DuplicateCase &c = GetParam();
    DuplicateKey d;
    // An ASSERT, because the key and place compared below mean something only when the result is
    // the expected one.
    ASSERT_EQ(findDuplicateKey(QByteArray(c.json), &d), c.duplicate) << c.json;
    if (!c.duplicate)
        return;
    EXPECT_EQ(d.key.toStdString(), c.key);
    EXPECT_EQ(d.second.line, c.line);
    EXPECT_EQ(d.second.column, c.column);
}

INSTANTIATE_TEST_SUITE_P(
    Toolkit, DuplicateKeys,
    ::testing::Values(
        DuplicateCase{"none", R"({"a": 1, "b": {"a": 2}, "c": [{"a": 3}, {"a": 4}]})", false, "", 0,
                      0},
        DuplicateCase{"top", "{\"a\": 1,\n \"a\": 2}", true, "a", 2, 2},
        DuplicateCase{"nested", "{\"v\": [{\"n\": 1,\n\n  \"n\": 2}]}", true, "n", 3, 3},
        DuplicateCase{"escaped", R"({"a": 1, "\u0061": 2})", true, "a", 1, 10},
        DuplicateCase{"valueIsNoKey", R"({"a": "a", "b": "a"})", false, "", 0, 0},
        DuplicateCase{"quoteInKey", R"({"a\"": 1, "a": 2})", false, "", 0, 0},
        DuplicateCase{"afterUtf8", "{\"\xC3\xA4\": 1, \"\xC3\xA4\": 2}", true, "\xC3\xA4", 1, 10}),
    [](const ::testing::TestParamInfo<DuplicateCase> &info) {
        // GoogleTest accepts letters, digits and underscores in these names and wants them unique,
        // so a new row's name must keep to that.
        return std::string(info.param.name);
    });

TEST(JsonFile, ErrorsGiveLineAndColumn)
{
    QJsonObject object;
    QString error;
    EXPECT_FALSE(parseJsonObject("f.json", "{\"a\": 1,\n  \"b\" 2}", &object, &error));
    // The column of the character that broke the document: the 2 after "b".
    EXPECT_TRUE(error.startsWith("f.json: line 2, column 7: not valid JSON"))
        << error.toStdString();
    // The missing comma is noticed at the 2, the tenth character of the line.
    EXPECT_FALSE(parseJsonObject("f.json", "{\"a\": [1 2]}", &object, &error));
    EXPECT_TRUE(error.startsWith("f.json: line 1, column 10: ")) << error.toStdString();
    // Text after a complete document is an error too, placed at the x in column 10.
    EXPECT_FALSE(parseJsonObject("f.json", "{\"a\": 1} x", &object, &error));
    EXPECT_TRUE(error.startsWith("f.json: line 1, column 10: ")) << error.toStdString();
    // QJsonParseError gives its position as an offset. The message must carry line and column
    // instead.
    EXPECT_FALSE(error.contains("offset")) << error.toStdString();
    // An array is valid JSON, so this refusal is about the kind of the top-level value and not
    // about syntax.
    EXPECT_FALSE(parseJsonObject("f.json", "[1]", &object, &error));
    EXPECT_TRUE(error.contains("must be a JSON object")) << error.toStdString();
    EXPECT_TRUE(parseJsonObject("f.json", "{\"a\": 1}", &object, &error));
    EXPECT_EQ(object.value("a").toInt(), 1);
}

struct EncodingCase {
    const char *name;
    // A QByteArray and not a C string, because the UTF-16 and UTF-32 rows contain NUL bytes that
    // would end a C string early.
    QByteArray bytes;
    const char *error; // empty: parsed
};

// Printed by its name: the test's name holds still from run to run.
void PrintTo(const EncodingCase &c, std::ostream *os)
{
    *os << c.name;
}

class JsonEncodings : public ::testing::TestWithParam<EncodingCase>
{
};

// A file in another encoding than UTF-8 is refused for its encoding, not
// for a duplicate or broken key made of its NUL bytes.
TEST_P(JsonEncodings, AreNamedWhenTheFileIsNotUtf8)
{
    const EncodingCase &c = GetParam();
    QJsonObject object;
    QString error;
    // An empty expected message, whose first character is the terminating NUL, means that the file
    // must parse.
    EXPECT_EQ(parseJsonObject("f.json", c.bytes, &object, &error), *c.error == 0) << c.name;
    // The whole message is compared, not a part of it. On success it also requires that error was
    // left empty.
    EXPECT_EQ(error, QLatin1String(c.error)) << c.name;
}

// {"a":1,"b":2} in UTF-16, with and without a byte order mark.
QByteArray utf16(bool bigEndian, bool mark)
{
    QByteArray out;
    if (mark)
        out += bigEndian ? QByteArray("\xFE\xFF", 2) : QByteArray("\xFF\xFE", 2);
    for (const char c : QByteArray("{\"a\":1,\"b\":2}")) {
        // The text is plain ASCII, so each character becomes itself and a zero byte: '{' is 00 7B
        // in big-endian order and 7B 00 in little-endian. The 13 characters give 26 bytes, or 28
        // with the mark.
        out += bigEndian ? QByteArray(1, '\0') + c : QByteArray(1, c) + '\0';
    }
    return out;
}

// The UTF-32 mark FF FE 00 00 begins with the UTF-16 mark FF FE, so the longer one has to be
// tested first. That row gives its length, 12, because the constructor would otherwise stop at the
// first NUL. Without a mark, the zero byte after '{' is what gives UTF-16 away, at column 2. The
// 8-bit rows name the first byte of the bad sequence: 0xE9 is the 14th character of its line.
// "utf8" has sequences of two, three and four bytes, and "utf8WithMark" shows that a UTF-8 mark is
// accepted.
INSTANTIATE_TEST_SUITE_P(
    JsonFile, JsonEncodings,
    ::testing::Values(
        EncodingCase{"utf16le", utf16(false, true),
                     "f.json: the file is UTF-16 text (it starts with the byte order mark FF FE); "
                     "save it as UTF-8"},
        EncodingCase{"utf16be", utf16(true, true),
                     "f.json: the file is UTF-16 text (it starts with the byte order mark FE FF); "
                     "save it as UTF-8"},
        EncodingCase{"utf16WithoutMark", utf16(false, false),
                     "f.json: line 1, column 2: a NUL byte: the file looks like UTF-16 or UTF-32 "
                     "text; save it as UTF-8"},
        EncodingCase{"utf32", QByteArray("\xFF\xFE\0\0{\0\0\0}\0\0\0", 12),
                     "f.json: the file is UTF-32 text (it starts with a byte order mark); save it "
                     "as UTF-8"},
        EncodingCase{"latin1", "{\"port\": \"caf\xE9\"}",
                     "f.json: line 1, column 14: byte 0xE9 is not UTF-8 (a file in Latin-1 or "
                     "another 8-bit encoding?); save it as UTF-8"},
        // Overlong form of "/" and a UTF-16 surrogate written as UTF-8.
        EncodingCase{"overlong", "{\"a\": \"\xC0\xAF\"}",
                     "f.json: line 1, column 8: byte 0xC0 is not UTF-8 (a file in Latin-1 or "
                     "another 8-bit encoding?); save it as UTF-8"},
        EncodingCase{"surrogate", "{\"a\": \"\xED\xA0\x80\"}",
                     "f.json: line 1, column 8: byte 0xED is not UTF-8 (a file in Latin-1 or "
                     "another 8-bit encoding?); save it as UTF-8"},
        EncodingCase{"utf8", "{\"a\": \"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80\"}", ""},
        EncodingCase{"utf8WithMark", "\xEF\xBB\xBF{\"a\": 1}", ""}),
    [](const ::testing::TestParamInfo<EncodingCase> &info) {
        return std::string(info.param.name);
    });

TEST(InputFile, OnlyRegularFilesWithinTheLimit)
{
    QTemporaryDir dir;
    QByteArray bytes;
    QString error;
    const QString fifo = dir.filePath("fifo");
    // A plain blocking open of a FIFO for reading waits for a writer. There is none here, so a
    // reader that opened it that way would hang the test instead of failing it.
    ASSERT_EQ(mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
    EXPECT_FALSE(readInputFile(fifo, &bytes, &error)); // returns at once: no writer needed
    EXPECT_TRUE(error.contains("a FIFO, not a regular file")) << error.toStdString();
    // This device delivers bytes without end, so it has to be refused for its kind before it is
    // read.
    EXPECT_FALSE(readInputFile("/dev/zero", &bytes, &error));
    EXPECT_TRUE(error.contains("a character device")) << error.toStdString();
    EXPECT_FALSE(readInputFile(dir.path(), &bytes, &error));
    EXPECT_TRUE(error.contains("a directory")) << error.toStdString();

    QFile big(dir.filePath("big.json"));
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    // One byte above the limit, the smallest size that must be refused.
    big.write(QByteArray(int(kMaxInputFileBytes) + 1, ' '));
    // Closing writes out what QFile still buffers. Otherwise the file could look shorter than the
    // limit when it is read next.
    big.close();
    EXPECT_FALSE(readInputFile(big.fileName(), &bytes, &error));
    EXPECT_TRUE(error.contains("larger than the limit of 1 MiB")) << error.toStdString();
    // Cutting off that one byte leaves a file of exactly the limit, which is accepted. Its content
    // is only spaces: readInputFile delivers bytes and leaves judging them as JSON to others.
    ASSERT_TRUE(big.resize(kMaxInputFileBytes));
    EXPECT_TRUE(readInputFile(big.fileName(), &bytes, &error)) << error.toStdString();
    EXPECT_EQ(bytes.size(), kMaxInputFileBytes);
}

// README's area table: one row per area with the image's range and the
// link's and the relay's reach, as the area table gives them.
TEST(ReadmeAreaTable, AgreesWithTheDriversFacts)
{
    // Read from the source tree when the test runs, so a change to the table is checked without
    // building again.
    QFile readme(QStringLiteral(TARVIK_SOURCE_DIR "/README.md"));
    ASSERT_TRUE(readme.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(readme.readAll());
    // The captures are the area, its unit, and the last address of the image, the link and the
    // relay. The last two columns may carry further text after the number, the image column may
    // not. MultilineOption lets ^ and $ match at each line, without which no row inside the text
    // would be found.
    const QRegularExpression row(
        QStringLiteral(
            R"(^\| (\d) \| (bits|words) \| 0\.\.(\d+) \| 0\.\.(\d+)[^|]*\| 0\.\.(\d+)[^|]*\|$)"),
        QRegularExpression::MultilineOption);
    QList<int> seen;
    for (auto it = row.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const int area = m.captured(1).toInt();
        const AreaReach r = areaReach(area);
        // The matched row itself is the failure message, so it shows which line of the table
        // disagrees.
        const std::string where = m.captured(0).toStdString();
        EXPECT_EQ(m.captured(2), r.unit()) << where;
        EXPECT_EQ(m.captured(3).toInt(), r.imageLast) << where;
        EXPECT_EQ(m.captured(4).toInt(), r.linkLast) << where;
        EXPECT_EQ(m.captured(5).toInt(), r.relayLast) << where;
        seen.append(area);
    }
    // A row that the pattern does not match is silently skipped by the loop. Comparing the list of
    // areas turns this into a failure, as it does for a missing, repeated or misplaced row.
    EXPECT_EQ(seen, (QList<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
}

// The reach the host checks against is what the frame builders carry: the
// last reachable address of every area yields a link write and a read,
// the next one does not.
TEST(AreaReach, IsWhatTheLinkFramesCarry)
{
    for (int area = 0; area <= 9; ++area) {
        const AreaReach r = areaReach(area);
        RW_VAR request;
        request.areaType = area;
        // One element, so the last address touched is the one requested and the result depends on
        // the address alone.
        request.count = 1;
        request.address = r.linkLast;
        EXPECT_TRUE(frame_limits::linkWriteFits(request)) << "area " << area;
        EXPECT_TRUE(r.bits ? frame_limits::bitReadFits(request)
                           : frame_limits::wordReadFits(request))
            << "area " << area;
        // Where the link covers the whole image, there is no address that is inside the image but
        // beyond the link, so the second half has nothing to test.
        if (r.linkLast == r.imageLast)
            continue;
        // One step further must be refused for writing and reading alike. In area 7 the last
        // address that fits is 63, and 64 does not.
        request.address = r.linkLast + 1;
        EXPECT_FALSE(frame_limits::linkWriteFits(request)) << "area " << area;
        EXPECT_FALSE(r.bits ? frame_limits::bitReadFits(request)
                            : frame_limits::wordReadFits(request))
            << "area " << area;
    }
}

TEST(AreaReach, LinkReachEndsAtTheLastByteAddress)
{
    // Area 7 starts at controller byte 0x80: its word 63 is bytes 0xFE and 0xFF.
    EXPECT_EQ(areaReach(7).linkLast, 63);
    EXPECT_EQ(areaReach(8).linkLast, 127);
    // The same area ends at word 63 over the link, so its reach depends on the mode and the two
    // limits must be kept apart.
    EXPECT_EQ(areaReach(7).relayLast, 9999);
    EXPECT_EQ(areaReach(5).imageLast, 255);
    // There is no area 10. A last address of -1 makes its range empty, so even address 0 lies
    // beyond it.
    EXPECT_EQ(areaReach(10).imageLast, -1);
    // Bit addresses are written as a decimal word and one hexadecimal bit digit: 767 is 47 * 16 +
    // 15, hence "47F".
    EXPECT_EQ(addressText(0, 767), "47F");
}

} // namespace
