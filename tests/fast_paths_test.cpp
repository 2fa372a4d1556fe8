// The wide paths of the exchange against their plain counterparts: byte
// sums, payload decoding and the list node moves, over every byte value,
// many lengths and every alignment within a vector.
#include "core/diagnostics/diag_journal.h"
#include "image/payload_digits.h"
#include "link/hex_digits.h"
#include "link/hex_frame.h"
#include "link/wide_paths.h"
#include "lists/list_nodes.h"
#include "lists/piece_values.h"

#include <gtest/gtest.h>

#include <QtCore/QList>
#include <QtCore/QString>

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <vector>

namespace
{

constexpr int kAlignments = 16; // every offset within a 16-byte vector

// The run-time choices of wide path (32-bit ARM: NEON or plain), both taken
// on the same machine. Where the choice is made when compiling there is
// nothing to choose and both runs take the same path.
constexpr wide_paths::Choice kChoices[] = {wide_paths::Choice::Widest, wide_paths::Choice::Plain};

const char *nameOf(wide_paths::Choice c)
{
    return c == wide_paths::Choice::Plain ? "plain" : "widest";
}

// Makes choice c for every wide path, and shows that it was made: the
// pointers the callers call through point at the paths chosen.
void choose(wide_paths::Choice c)
{
    wide_paths::chooseLinkPaths(c);
    payload::choosePaths(c);
#ifdef TARVIK_NEON_CHOICE
    const bool neon = c == wide_paths::Choice::Widest && wide_paths::neonPresent();
    ASSERT_EQ(hex_frame::byteSumChosen == &hex_frame::byteSumNeon, neon);
    ASSERT_EQ(hex_digits::allHexDigitsChosen == &hex_digits::allHexDigitsNeon, neon);
    ASSERT_EQ(payload::decodeBytesChosen == &payload::decodeBytesNeon, neon);
    ASSERT_EQ(payload::decodeWordsChosen == &payload::decodeWordsNeon, neon);
#endif
}

#if defined(TARVIK_NEON_CHOICE) && defined(TARVIK_TESTS_EMULATED)
// qemu-arm's CPU has NEON: the armhf job's run of these tests meets the
// NEON paths, which a CPU without it would leave out of every comparison.
TEST(WidePaths, TheEmulatedCpuHasNeonSoTheNeonPathsAreCompared)
{
    EXPECT_TRUE(wide_paths::neonPresent());
}
#endif

// Every test leaves the choice made at load behind it.
struct ChoiceAtLoad {
    ~ChoiceAtLoad() { choose(wide_paths::Choice::Widest); }
};

// Bytes of every value in a scrambled order: byte i of a buffer filled from
// seed. 167 is odd, so any 256 consecutive bytes take every value once.
std::vector<char> allValues(size_t n, unsigned seed)
{
    std::vector<char> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = char((seed + 167u * i) & 0xFFu);
    return v;
}

// Lengths 0 to 300 one by one (every tail after the wide steps), then some
// around the word path's round of 128 words and beyond.
std::vector<qint64> sumLengths()
{
    std::vector<qint64> lengths;
    for (qint64 n = 0; n <= 300; ++n)
        lengths.push_back(n);
    for (qint64 n : {511, 512, 513, 1023, 1024, 1025, 1031, 2047, 2048, 2049, 4100, 70001})
        lengths.push_back(n);
    return lengths;
}

unsigned referenceSum(const char *bytes, qint64 n)
{
    unsigned long long sum = 0;
    for (qint64 i = 0; i < n; ++i)
        sum += static_cast<unsigned char>(bytes[i]);
    return unsigned(sum % 65536);
}

struct SumFill {
    const char *name;
    int value; // every byte this value, or -1 for every value in turn
};

// CTest names the test by this: what the case is, not its bytes.
void PrintTo(const SumFill &c, std::ostream *os)
{
    *os << c.name;
}

class ByteSum : public ::testing::TestWithParam<SumFill>
{
};

// All 0xFF is the largest lane sum of the word path; all 0x00 the smallest.
INSTANTIATE_TEST_SUITE_P(Fill, ByteSum,
                         ::testing::Values(SumFill{"everyValue", -1}, SumFill{"allFF", 0xFF},
                                           SumFill{"all80", 0x80}, SumFill{"allZero", 0}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_P(ByteSum, WidePathsMatchThePlainSumAtEveryLengthAndAlignment)
{
    const ChoiceAtLoad restore;
    const int value = GetParam().value;
    for (const qint64 n : sumLengths()) {
        std::vector<char> buffer = value < 0
                                       ? allValues(size_t(n) + kAlignments, unsigned(n))
                                       : std::vector<char>(size_t(n) + kAlignments, char(value));
        for (int offset = 0; offset < kAlignments; ++offset) {
            const char *bytes = buffer.data() + offset;
            const unsigned plain = hex_frame::byteSumPlain(bytes, n);
            ASSERT_EQ(plain, referenceSum(bytes, n)) << "length " << n;
            ASSERT_EQ(hex_frame::byteSumWords(bytes, n), plain)
                << "length " << n << " offset " << offset;
#ifdef TARVIK_HEX_FRAME_VECTOR_SUM
            ASSERT_EQ(hex_frame::byteSumVector(bytes, n), plain)
                << "length " << n << " offset " << offset;
#endif
#ifdef TARVIK_HEX_FRAME_SIMD32_SUM
            ASSERT_EQ(hex_frame::byteSumSimd32(bytes, n), plain)
                << "length " << n << " offset " << offset;
#endif
#ifdef TARVIK_HEX_FRAME_NEON_SUM
            if (wide_paths::neonPresent()) {
                ASSERT_EQ(hex_frame::byteSumNeon(bytes, n), plain)
                    << "length " << n << " offset " << offset;
            }
#endif
            ASSERT_EQ(hex_frame::byteSum(bytes, n), plain);
            for (const wide_paths::Choice c : kChoices) {
                choose(c);
                ASSERT_EQ(hex_frame::replyByteSum(bytes, n), plain)
                    << nameOf(c) << ": length " << n << " offset " << offset;
            }
        }
    }
}

// Fewer than 16 bytes go the word path: the vector path's last load, 16
// bytes ending at the buffer's end, would start before the buffer. Up to 64
// bytes, every step of the NEON path and its tails are met. Each length has
// an allocation of exactly its size, so that a read before its first byte or
// after its last lands in the allocator's guard bytes, which
// AddressSanitizer builds report.
TEST(ByteSumBounds, ShortBuffersAreReadOnlyWithinTheirBytes)
{
    for (qint64 n = 0; n <= 64; ++n) {
        std::unique_ptr<char[]> bytes(new char[size_t(n)]);
        for (qint64 i = 0; i < n; ++i)
            bytes[size_t(i)] = char(0xF0 + i);
        const unsigned plain = referenceSum(bytes.get(), n);
        EXPECT_EQ(hex_frame::byteSumWords(bytes.get(), n), plain) << "length " << n;
#ifdef TARVIK_HEX_FRAME_VECTOR_SUM
        EXPECT_EQ(hex_frame::byteSumVector(bytes.get(), n), plain) << "length " << n;
#endif
#ifdef TARVIK_HEX_FRAME_SIMD32_SUM
        EXPECT_EQ(hex_frame::byteSumSimd32(bytes.get(), n), plain) << "length " << n;
#endif
#ifdef TARVIK_HEX_FRAME_NEON_SUM
        if (wide_paths::neonPresent()) {
            EXPECT_EQ(hex_frame::byteSumNeon(bytes.get(), n), plain) << "length " << n;
        }
#endif
        EXPECT_EQ(hex_frame::byteSum(bytes.get(), n), plain) << "length " << n;
        EXPECT_EQ(hex_frame::replyByteSum(bytes.get(), n), plain) << "length " << n;
    }
}

// The pair table of the frame builders against hexDigit, for every value
// (and the low byte of larger ones), and the reply check's compare against
// every pair of characters.
TEST(HexPairs, PutAndCompareMatchTheDigitsForEveryValueAndPair)
{
    for (unsigned value = 0; value < 1024; ++value) {
        char out[4] = {'x', 'x', 'x', 'x'};
        hex_frame::putHexByte(out + 1, value);
        ASSERT_EQ(out[0], 'x');
        ASSERT_EQ(out[1], hex_frame::hexDigit(value >> 4)) << value;
        ASSERT_EQ(out[2], hex_frame::hexDigit(value)) << value;
        ASSERT_EQ(out[3], 'x');
    }
    for (unsigned value = 0; value < 256; ++value) {
        for (int first = 0; first < 256; ++first) {
            for (int second = 0; second < 256; ++second) {
                const char in[2] = {char(first), char(second)};
                const bool plain =
                    in[0] == hex_frame::hexDigit(value >> 4) && in[1] == hex_frame::hexDigit(value);
                if (hex_frame::isHexByte(in, value) != plain)
                    FAIL() << "value " << value << " characters " << first << ", " << second;
            }
        }
    }
}

TEST(PayloadDigits, PairTableMatchesTheDigitsForEveryPairOfByteValues)
{
    for (int first = 0; first < 256; ++first) {
        for (int second = 0; second < 256; ++second) {
            const char text[2] = {char(first), char(second)};
            ASSERT_EQ(payload::byteAt(text), payload::byteAtPlain(text)) << first << ", " << second;
        }
    }
}

// The journal's partial word against a plain copy, for every size, every
// alignment and every byte value in each place.
TEST(JournalBytes, PartialWordMatchesAPlainCopy)
{
    for (unsigned seed = 0; seed < 256; ++seed) {
        const std::vector<char> bytes = allValues(diag::kByteWordSize + kAlignments, seed);
        for (int n = 1; n < diag::kByteWordSize; ++n) {
            for (int offset = 0; offset < kAlignments; ++offset) {
                const char *p = bytes.data() + offset;
                ASSERT_EQ(diag::partialWord(p, n), diag::partialWordPlain(p, n))
                    << "seed " << seed << " size " << n << " offset " << offset;
            }
        }
    }
}

// The journal's copy of a frame or reply into a slot's words against the
// plain copy, for every kept length (and lengths beyond), bytes in the
// array short of, equal to and beyond the length, every alignment and every
// byte value in each place. The bytes end where the array does, so that
// ASan sees a read past them; words after the kept ones keep their marker.
TEST(JournalBytes, CopyIntoTheSlotMatchesThePlainCopy)
{
    using Word = std::atomic<diag::ByteWord>;
    constexpr diag::ByteWord kMarker = diag::ByteWord(0xA5A5A5A5A5A5A5A5ull);
    struct Copy {
        const char *name;
        void (*put)(Word *, const char *, int, qint32);
    };
    static const Copy kCopies[] = {{"frame", diag::putFrameBytes},
                                   {"reply", diag::putReplyBytes},
                                   {"any length", diag::putBytesOfAnyLength}};
    for (unsigned seed = 0; seed < 256; ++seed) {
        for (qint32 length = -1; length <= TARVIK_JOURNAL_BYTES + 2; ++length) {
            for (int available : {0, int(length) - 1, int(length), int(length) + 1, 200}) {
                if (available < 0)
                    continue;
                for (int offset = 0; offset < kAlignments; ++offset) {
                    const std::vector<char> source = allValues(size_t(available), seed);
                    std::vector<char> array(size_t(offset + available));
                    std::copy(source.begin(), source.end(), array.begin() + offset);
                    const char *bytes = array.data() + offset;
                    Word plain[diag::kByteWords];
                    for (Word &w : plain)
                        w = kMarker;
                    diag::putBytesPlain(plain, bytes, available, length);
                    for (const Copy &copy : kCopies) {
                        Word fast[diag::kByteWords];
                        for (Word &w : fast)
                            w = kMarker;
                        copy.put(fast, bytes, available, length);
                        for (int i = 0; i < diag::kByteWords; ++i)
                            ASSERT_EQ(fast[i].load(), plain[i].load())
                                << copy.name << ": seed " << seed << " length " << length
                                << " available " << available << " offset " << offset << " word "
                                << i;
                    }
                }
            }
        }
    }
}

// The decoders over texts of every byte value at each position: a text of
// 4n characters is drawn so that across the seeds every character position
// of a vector step meets every byte value.
class PayloadDecode : public ::testing::Test
{
  protected:
    static constexpr int kMaxItems = 40; // several vector steps and every tail

    template <typename Item, typename Decode>
    void compareWith(int charsPerItem, Decode decode, void (*plain)(const char *, Item *, qint64))
    {
        for (unsigned seed = 0; seed < 256; ++seed) {
            const std::vector<char> text =
                allValues(size_t(charsPerItem) * kMaxItems + kAlignments, seed);
            for (qint64 n = 0; n <= kMaxItems; ++n) {
                for (int offset = 0; offset < kAlignments; ++offset) {
                    // One spare item on each side catches a write out of range.
                    std::vector<Item> expected(size_t(n) + 2, Item(0x5A5A));
                    std::vector<Item> actual(expected);
                    plain(text.data() + offset, expected.data() + 1, n);
                    decode(text.data() + offset, actual.data() + 1, n);
                    ASSERT_EQ(actual, expected)
                        << "seed " << seed << " items " << n << " offset " << offset;
                }
            }
        }
    }
};

void plainBytes(const char *text, quint8 *out, qint64 n)
{
    for (qint64 i = 0; i < n; ++i)
        out[i] = payload::byteAtPlain(text + 2 * i);
}

void plainWords(const char *text, quint16 *out, qint64 n)
{
    for (qint64 i = 0; i < n; ++i)
        out[i] = quint16(payload::byteAtPlain(text + 4 * i) | payload::byteAtPlain(text + 4 * i + 2)
                                                                  << 8);
}

TEST_F(PayloadDecode, BytesMatchThePlainDecodingForEveryValueLengthAndAlignment)
{
    const ChoiceAtLoad restore;
    compareWith<quint8>(2, payload::decodeBytesByPairs, plainBytes);
#ifdef TARVIK_PAYLOAD_VECTOR_DECODE
    compareWith<quint8>(2, payload::decodeBytesVector, plainBytes);
#endif
#ifdef TARVIK_NEON_CHOICE
    if (wide_paths::neonPresent()) {
        compareWith<quint8>(2, payload::decodeBytesNeon, plainBytes);
    }
#endif
    for (const wide_paths::Choice c : kChoices) {
        SCOPED_TRACE(nameOf(c));
        choose(c);
        compareWith<quint8>(2, payload::decodeBytes, plainBytes);
    }
}

TEST_F(PayloadDecode, WordsMatchThePlainDecodingForEveryValueLengthAndAlignment)
{
    const ChoiceAtLoad restore;
    compareWith<quint16>(4, payload::decodeWordsByPairs, plainWords);
#ifdef TARVIK_PAYLOAD_VECTOR_DECODE
    compareWith<quint16>(4, payload::decodeWordsVector, plainWords);
#endif
#ifdef TARVIK_NEON_CHOICE
    if (wide_paths::neonPresent()) {
        compareWith<quint16>(4, payload::decodeWordsNeon, plainWords);
    }
#endif
    for (const wide_paths::Choice c : kChoices) {
        SCOPED_TRACE(nameOf(c));
        choose(c);
        compareWith<quint16>(4, payload::decodeWords, plainWords);
    }
}

// The hexadecimal check of a payload against a character-by-character
// test, for texts of each class of character (digits, upper- and lower-case
// letters, all mixed) at every length up to several wide steps and every
// alignment, all digits and with one character that is not a digit at each
// position; and, at a length that has every kind of step and a tail, each
// of the 234 byte values that are not digits (the high ones and the
// neighbours of the digit ranges among them) at every position. One wrong
// character anywhere must fail the text, whichever step or tail it falls in.
class HexCheck : public ::testing::Test
{
  protected:
    static constexpr int kMaxLength = 100; // three 32-character steps and every tail
    // Two 32-character steps, one of 16 and a tail of 15.
    static constexpr int kEveryStep = 79;

    void SetUp() override
    {
        for (int c = 0; c < 256; ++c)
            if (!hex_digits::isHexDigit(char(c)))
                notHex.push_back(char(c));
    }

    static bool reference(const char *text, int n)
    {
        for (int i = 0; i < n; ++i) {
            const unsigned char c = static_cast<unsigned char>(text[i]);
            const bool hex =
                (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
            if (!hex)
                return false;
        }
        return true;
    }

    // Every check of this build against the reference: the plain one, each
    // wide twin and the one callers use, under each choice. The case is
    // described only when it fails.
    template <typename Describe>
    static void compareAll(const char *text, int n, const Describe &describe)
    {
        const bool want = reference(text, n);
        ASSERT_EQ(hex_digits::allHexDigitsPlain(text, n), want) << describe();
#if defined(__x86_64__) && defined(__SSE2__)
        ASSERT_EQ(hex_digits::allHexDigitsVector(text, n), want) << describe();
#endif
#ifdef TARVIK_NEON_CHOICE
        if (wide_paths::neonPresent()) {
            ASSERT_EQ(hex_digits::allHexDigitsNeon(text, n), want) << describe();
        }
#endif
        for (const wide_paths::Choice c : kChoices) {
            choose(c);
            ASSERT_EQ(hex_digits::allHexDigits(text, n), want) << nameOf(c) << ": " << describe();
        }
    }

    std::vector<char> notHex;
};

TEST_F(HexCheck, WidePathsMatchThePlainCheckForEveryCharacterClassLengthAndAlignment)
{
    const ChoiceAtLoad restore;
    ASSERT_EQ(notHex.size(), 256u - 22u);
    struct Digits {
        const char *name;
        std::string set;
    };
    const Digits classes[] = {{"digits", "0123456789"},
                              {"upper case", "ABCDEF"},
                              {"lower case", "abcdef"},
                              {"mixed", "0123456789ABCDEFabcdef"}};
    std::vector<char> buffer(size_t(kMaxLength + kAlignments));
    for (const Digits &digits : classes) {
        const size_t setSize = digits.set.size();
        for (int offset = 0; offset < kAlignments; ++offset) {
            char *const text = buffer.data() + offset;
            for (int n = 0; n <= kMaxLength; ++n) {
                for (int i = 0; i < n; ++i)
                    text[i] = digits.set[size_t(i * 7 + offset) % setSize];
                const auto where = [&] {
                    return std::string(digits.name) + ", length " + std::to_string(n) +
                           ", offset " + std::to_string(offset);
                };
                compareAll(text, n, where);
                // One wrong character at each position, its value drawn in
                // turn from those that are not digits.
                for (int at = 0; at < n; ++at) {
                    const char kept = text[at];
                    text[at] = notHex[size_t(at * 31 + n * 7 + offset * 13) % notHex.size()];
                    compareAll(text, n, [&] {
                        return where() + ", byte " + std::to_string(quint8(text[at])) + " at " +
                               std::to_string(at);
                    });
                    text[at] = kept;
                }
            }
        }
    }
}

TEST_F(HexCheck, EveryByteThatIsNotADigitFailsTheTextAtEveryPosition)
{
    const ChoiceAtLoad restore;
    const std::string digits = "0123456789ABCDEFabcdef";
    std::vector<char> buffer(size_t(kEveryStep + kAlignments));
    for (int offset = 0; offset < kAlignments; offset += 5) {
        char *const text = buffer.data() + offset;
        for (int i = 0; i < kEveryStep; ++i)
            text[i] = digits[size_t(i) % digits.size()];
        for (int at = 0; at < kEveryStep; ++at) {
            const char kept = text[at];
            for (const char wrong : notHex) {
                text[at] = wrong;
                compareAll(text, kEveryStep, [&] {
                    return "offset " + std::to_string(offset) + ", byte " +
                           std::to_string(quint8(wrong)) + " at " + std::to_string(at);
                });
            }
            text[at] = kept;
        }
    }
}

// An element that counts its copies, to show a node is moved, not copied.
struct Counted {
    int value = 0;
    QString text; // large enough that QList keeps each element in a node
    static int copies;
    Counted() = default;
    Counted(int v) : value(v), text(QString::number(v)) {}
    Counted(const Counted &o) : value(o.value), text(o.text) { ++copies; }
    Counted &operator=(const Counted &o)
    {
        value = o.value;
        text = o.text;
        ++copies;
        return *this;
    }
    bool operator==(const Counted &o) const { return value == o.value && text == o.text; }
};
int Counted::copies = 0;

QList<Counted> listOf(int n)
{
    QList<Counted> list;
    for (int i = 0; i < n; ++i)
        list.append(Counted(i));
    return list;
}

// Turning by the node gives the list that takeFirst and append give, at
// every size and with the pointer array at every fill (removals from the
// front leave room there, which append must reclaim or grow past).
TEST(ListNodes, RotateGivesTheListTakeFirstAndAppendGive)
{
    for (int n = 0; n <= 12; ++n) {
        for (int turns = 0; turns <= 3 * n + 40; turns += 1 + n / 3) {
            QList<Counted> plain = listOf(n);
            QList<Counted> fast = listOf(n);
            for (int t = 0; t < turns; ++t) {
                if (!plain.isEmpty())
                    plain.append(plain.takeFirst());
                if (!fast.isEmpty()) {
                    const int before = Counted::copies;
                    list_nodes::rotateFirstToEnd(fast);
                    ASSERT_EQ(Counted::copies, before) << "an element was copied";
                }
            }
            ASSERT_EQ(fast, plain) << n << " elements, " << turns << " turns";
        }
    }
}

// A list shared with a copy is unshared first: the copy keeps its order.
TEST(ListNodes, RotateLeavesASharedCopyAsItWas)
{
    QList<Counted> list = listOf(5);
    const QList<Counted> copy = list;
    list_nodes::rotateFirstToEnd(list);
    EXPECT_EQ(copy, listOf(5));
    QList<Counted> expected = listOf(5);
    expected.append(expected.takeFirst());
    EXPECT_EQ(list, expected);
}

// Taking nodes out of one list and appending them to another moves them.
TEST(ListNodes, TakeFirstAndAppendMoveNodesBetweenLists)
{
    QList<Counted> from = listOf(6);
    QList<Counted> to;
    const int before = Counted::copies;
    while (!from.isEmpty()) {
        Counted *const node = list_nodes::takeFirst(from);
        list_nodes::append(to, node);
    }
    EXPECT_EQ(Counted::copies, before);
    EXPECT_TRUE(from.isEmpty());
    EXPECT_EQ(to, listOf(6));
    from.append(Counted(9)); // the emptied list takes elements again
    EXPECT_EQ(from.size(), 1);
}

// The value bytes of a screen write's pieces, shared one-bit arrays against
// an array of its own for every piece: host arrays of every byte value, of
// lengths around the piece's (empty, shorter, exact, longer) and of raw data
// the host owns, at every offset inside them and beyond their end.
TEST(PieceValues, SharedMatchesPlainForEveryValueOffsetAndLength)
{
    const std::vector<char> bytes = allValues(300, 5);
    int sharedPieces = 0;
    for (const bool raw : {false, true}) {
        for (const int length : {0, 1, 2, 3, 7, 64, 256, 300}) {
            const QByteArray values = raw ? QByteArray::fromRawData(bytes.data(), length)
                                          : QByteArray(bytes.data(), length);
            for (const bool bits : {true, false}) {
                for (const int count : {1, 2, 3, 32}) {
                    for (qint64 offset = 0; offset <= length + 2; ++offset) {
                        const QByteArray plain = piece_values::plain(bits, offset, count, values);
                        const QByteArray shared = piece_values::shared(bits, offset, count, values);
                        ASSERT_EQ(shared.toHex().toStdString(), plain.toHex().toStdString())
                            << (raw ? "raw " : "") << "length " << length
                            << (bits ? " bits " : " words ") << count << " at " << offset;
                        sharedPieces += !shared.isDetached();
                    }
                }
            }
        }
    }
    // Every one-bit piece shared its array: 2 * (8 lengths + 8 * 3 offsets
    // beyond each end) + 2 * (the lengths' sum) of them.
    EXPECT_EQ(sharedPieces, 2 * (8 * 3 + (0 + 1 + 2 + 3 + 7 + 64 + 256 + 300)));
}

// A piece changed later gets an array of its own: no other piece of the
// same value, queued or still to come, sees the change.
TEST(PieceValues, ChangingASharedPieceLeavesTheOthersAsTheyWere)
{
    const QByteArray values("\x01\x00\x7F", 3);
    QByteArray changed = piece_values::shared(true, 0, 1, values);
    const QByteArray waiting = piece_values::shared(true, 0, 1, values);
    ASSERT_TRUE(changed.isSharedWith(waiting));
    changed[0] = 'x';
    EXPECT_EQ(waiting, QByteArray(1, '\x01'));
    EXPECT_EQ(piece_values::shared(true, 0, 1, values), QByteArray(1, '\x01'));
    EXPECT_EQ(piece_values::shared(true, 2, 1, values), QByteArray(1, '\x7F'));
}

} // namespace

// Frame records reused from exchange to exchange: each frame queued is the
// record a fresh one would be, whatever its record served before and
// whatever the host wrote into the fields it owns.
#include "driver_fixture.h"
#include "kit/replies.h"

namespace
{

class ReusedFrames : public DriverTest
{
  protected:
    // The frames of one whole exchange as ComCommunication hands them out,
    // each copied before the host scribbles over its reserved fields, which
    // a reused record must not bring back;
    // answered with good replies, a failed one first when failFirst.
    QList<Protocol> exchange(bool failFirst)
    {
        QList<Protocol> frames;
        bool failed = !failFirst;
        for (int i = 0; i < 8; ++i) {
            Protocol *p = ComCommunication();
            if (!p)
                break;
            frames.append(*p);
            // Before a good reply only: a frame sent again is the same
            // record and keeps what the host wrote.
            if (failed)
                p->reserved1 = p->reserved2 = p->reserved3 = 0x7E57;
            QByteArray reply = failed ? goodReply(*p) : QByteArray();
            failed = true;
            DataCom(&reply, reply.size());
            if (PLC_driver.sendQueue.isEmpty())
                break;
        }
        return frames;
    }

    void checkEveryKindInTurn();
};

bool sameRecord(const Protocol &a, const Protocol &b)
{
    const RW_VAR &u = a.var;
    const RW_VAR &v = b.var;
    return a.frame == b.frame && a.sendLen == b.sendLen && a.replyLen == b.replyLen &&
           a.dataPos == b.dataPos && a.dataLen == b.dataLen && a.reserved1 == b.reserved1 &&
           a.reserved2 == b.reserved2 && a.reserved3 == b.reserved3 && u.ownerKind == v.ownerKind &&
           u.ownerId == v.ownerId && u.rwFlag == v.rwFlag && u.relayMode == v.relayMode &&
           u.nodeId == v.nodeId && u.result == v.result && u.label == v.label &&
           u.addrText == v.addrText && u.areaType == v.areaType && u.address == v.address &&
           u.station == v.station && u.count == v.count && u.aux1 == v.aux1 && u.aux2 == v.aux2 &&
           u.data == v.data;
}

// A long word write (a frame beyond the room kept for reuse), a bit
// write, a one-shot bit read and a cyclic word read, in turn with and
// without a failed reply first; the first round's records are the reference
// for the later ones, whose records served other frames.
void ReusedFrames::checkEveryKindInTurn()
{
    RW_VAR words = makeVar(7, 0, 100);
    words.rwFlag = 1;
    words.data = QByteArray(200, '\x5A');
    words.label = QStringLiteral("words");
    RW_VAR bit = makeVar(0, 3, 1);
    bit.rwFlag = 1;
    bit.data = QByteArray(1, 1);
    RW_VAR once = makeVar(1, 16, 2);
    once.ownerKind = 3;
    once.ownerId = 4;
    RW_VAR read = makeVar(7, 40, 32);
    read.label = QStringLiteral("screen");
    AddListReadVar(&read);

    QList<QList<Protocol>> reference;
    for (int round = 0; round < 3; ++round) {
        for (int kind = 0; kind < 4; ++kind) {
            if (kind == 0)
                AddListWriteVar(&words, 0);
            else if (kind == 1)
                AddListWriteVar(&bit, 0);
            else if (kind == 2)
                AddListOnceReadVar(&once, 0);
            const QList<Protocol> frames = exchange(round == 1);
            ASSERT_FALSE(frames.isEmpty()) << "kind " << kind;
            if (round == 0) {
                reference.append(frames);
                continue;
            }
            const QList<Protocol> &expected = reference.at(kind);
            for (int i = 0; i < frames.size(); ++i) {
                // A failed reply sends the same frame again.
                const Protocol &want =
                    expected.at(qMin(round == 1 ? qMax(i - 1, 0) : i, expected.size() - 1));
                EXPECT_TRUE(sameRecord(frames.at(i), want))
                    << "round " << round << " kind " << kind << " frame " << i << ": "
                    << toHex(frames.at(i).frame) << " expected " << toHex(want.frame);
            }
        }
    }
}

TEST_F(ReusedFrames, EveryFrameIsTheRecordAFreshOneWouldBe)
{
    checkEveryKindInTurn();
}

// Relay frames: each exchange is one frame, a write written straight into
// the record that served the last one.
TEST_F(ReusedFrames, EveryRelayFrameIsTheRecordAFreshOneWouldBe)
{
    info.relayMode = 1;
    info.localNode = 2;
    checkEveryKindInTurn();
}

// The store keeps at most a few of the records a drop removes and frees the
// others. A queue longer than it, dropped at once, and as many frames queued
// again: each frame is a record of its own, none handed out twice.
TEST_F(ReusedFrames, ALongQueueDroppedGivesEveryLaterFrameARecordOfItsOwn)
{
    info.retryLimit = 0;
    constexpr int kRequests = 5; // two frames each, more than the store keeps
    QList<RW_VAR> requests;
    for (int i = 0; i < kRequests; ++i) {
        requests.append(makeVar(7, 10 * i, 1));
        ReadRegister(&requests[i]);
    }
    ASSERT_EQ(PLC_driver.sendQueue.size(), 2 * kRequests);
    QByteArray nothing;
    DataCom(&nothing, 0); // no reply, no retry: every frame goes
    ASSERT_TRUE(PLC_driver.sendQueue.isEmpty());

    for (int i = 0; i < kRequests; ++i)
        ReadRegister(&requests[i]);
    const QList<Protocol> &queue = PLC_driver.sendQueue;
    ASSERT_EQ(queue.size(), 2 * kRequests);
    std::vector<const Protocol *> records;
    for (int i = 0; i < queue.size(); ++i) {
        records.push_back(&queue.at(i));
        const RW_VAR &want = requests.at(i / 2);
        EXPECT_EQ(queue.at(i).var.address, want.address) << "frame " << i;
        EXPECT_EQ(toHex(queue.at(i).frame).substr(0, 2), i % 2 == 0 ? "05" : "02") << "frame " << i;
    }
    std::vector<const Protocol *> distinct = records;
    std::sort(distinct.begin(), distinct.end());
    distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
    EXPECT_EQ(distinct.size(), records.size()) << "a record is queued twice";

    // The queue's nodes are freed here, each once even when one is queued
    // twice, so that a failure above does not end in a double free.
    QList<Protocol> &owned = PLC_driver.sendQueue;
    std::vector<Protocol *> freed;
    while (!owned.isEmpty()) {
        Protocol *node = list_nodes::takeFirst(owned);
        if (std::find(freed.begin(), freed.end(), node) == freed.end()) {
            freed.push_back(node);
            delete node;
        }
    }
}

// A reused frame record and the record DataCom returns at the end of an
// exchange carry the address text of the request the exchange was built
// for, not that of the request their record served before: one-shot reads
// of two texts in turn.
TEST_F(ReusedFrames, FramesAndTheReportedRequestCarryTheirOwnAddressText)
{
    RW_VAR first = makeVar(7, 10, 1);
    first.addrText = QStringLiteral("10");
    first.label = QStringLiteral("first");
    RW_VAR second = makeVar(7, 40, 1);
    second.addrText = QStringLiteral("40");
    second.label = QStringLiteral("second");
    for (int exchange = 0; exchange < 4; ++exchange) {
        const RW_VAR &want = exchange % 2 == 0 ? first : second;
        SCOPED_TRACE("exchange " + std::to_string(exchange));
        queueOnce(want);
        const RW_VAR *reported = nullptr;
        for (int frame = 0; frame < 4; ++frame) {
            Protocol *p = ComCommunication();
            ASSERT_NE(p, nullptr) << "frame " << frame;
            EXPECT_EQ(p->var.address, want.address) << "frame " << frame;
            EXPECT_EQ(p->var.addrText, want.addrText) << "frame " << frame;
            EXPECT_EQ(p->var.label, want.label) << "frame " << frame;
            QByteArray reply = goodReply(*p);
            reported = DataCom(&reply, reply.size());
            if (PLC_driver.sendQueue.isEmpty())
                break;
        }
        ASSERT_TRUE(PLC_driver.sendQueue.isEmpty());
        EXPECT_EQ(reported->address, want.address);
        EXPECT_EQ(reported->addrText, want.addrText);
        EXPECT_EQ(reported->label, want.label);
    }
}

} // namespace
