// The exchange journal: one entry per judged reply (probes and retries
// included), what it keeps of frames and replies, the ring's wrap, the size
// field of the host's records, and a replay of a journal dump through the
// exchange loop that gives the same results.
#include "driver_fixture.h"
#include "kit/replies.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <vector>

namespace
{

// Feeds chosen replies to the driver's exchange loop frame by frame and compares what the exchange
// journal kept with the frames handed out and the replies given. A test queues a request, then
// alternates ComCommunication, which hands out a frame, with DataCom, which judges the reply; only
// then does it read the journal back. Sequence numbers are taken relative to a mark set before the
// test's first exchange, so no test relies on where the numbering starts. The replay test turns
// recorded entries back into requests and replies and runs them through the same loop.
std::vector<JOURNAL_ENTRY> journal(int capacity = TARVIK_JOURNAL_ENTRIES)
{
    // At least one record is allocated even for capacity 0, because the call takes the record size
    // from the size field of the first record.
    std::vector<JOURNAL_ENTRY> v(std::size_t(std::max(capacity, 1)));
    v[0].size = sizeof(JOURNAL_ENTRY);
    // The call returns how many records it filled, so the vector shrinks to those; the max keeps a
    // negative return from becoming a huge size_t.
    v.resize(std::size_t(std::max(0, GetExchangeJournal(v.data(), capacity))));
    return v;
}

// A capacity of one yields the newest entry, not the oldest. An empty journal gives 0.
quint32 newestSequence()
{
    const std::vector<JOURNAL_ENTRY> v = journal(1);
    return v.empty() ? 0 : v.back().sequence;
}

// Entries made after the one numbered mark.
std::vector<JOURNAL_ENTRY> since(quint32 mark)
{
    std::vector<JOURNAL_ENTRY> out;
    // The signed difference keeps the order right when the 32-bit sequence wraps: with mark
    // 0xFFFFFFFF, sequence 1 is 2 ahead and is kept. The entry numbered mark gives 0 and is left
    // out.
    for (const JOURNAL_ENTRY &e : journal())
        if (qint32(e.sequence - mark) > 0)
            out.push_back(e);
    return out;
}

// Uses sentKept, not sentLength: a 91-byte frame has sentLength 91 but only 64 bytes in the array,
// so the full length would read past its end.
QByteArray sentOf(const JOURNAL_ENTRY &e)
{
    return QByteArray(reinterpret_cast<const char *>(e.sent), e.sentKept);
}

QByteArray replyOf(const JOURNAL_ENTRY &e)
{
    return QByteArray(reinterpret_cast<const char *>(e.reply), e.replyKept);
}

// The range is half open, so from equal to to passes; that is the case of an entry whose byte
// array is full.
bool allZero(const uint8_t *bytes, int from, int to)
{
    return std::all_of(bytes + from, bytes + to, [](uint8_t b) { return b == 0; });
}

// An Answer is called with the frame's Protocol record and builds its reply for that frame, so the
// same good gives 0x06 to a probe and 21 bytes to a four-word read.
const Answer good = kit::answering(kit::Reply::Good);
const Answer nothing = kit::answering(kit::Reply::Nothing);
const Answer tooLong = kit::answering(kit::Reply::TooLong);
const Answer corrupt = kit::answering(kit::Reply::Corrupt);

class JournalTest : public DriverTest
{
  protected:
    void SetUp() override
    {
        DriverTest::SetUp();
        // The driver keeps a pointer to info, so tests can change retryLimit or relayMode later
        // without another SetComInfo.
        info.localNode = 3;
        mark = newestSequence();
    }

    RW_VAR wordWrite(int address, int words)
    {
        RW_VAR v = request(7, address, words, 2, 1);
        v.rwFlag = 1;
        // Bytes run 0x00, 0x11 up to 0xEE and start again after 15. As 15 is odd, the repeat swaps
        // low and high byte positions, so a shifted or swapped word shows up.
        for (int i = 0; i < 2 * words; ++i)
            v.data.append(char(0x11 * (i % 15)));
        return v;
    }

    // Answers the frames of one exchange, one answer per DataCom call;
    // keeps the frames handed out. Returns the DataCom results.
    std::vector<int> exchange(std::initializer_list<Answer> answers)
    {
        std::vector<int> results;
        for (const Answer &a : answers) {
            // Running out of frames ends the loop early, leaving fewer results than answers, which
            // the tests' comparison of the whole result list catches.
            Protocol *p = ComCommunication();
            if (!p)
                break;
            // Frame and reply are copied before DataCom moves the loop on. While every frame of a
            // test goes through here, frames[k] and replies[k] belong to entry k of since(mark).
            frames.push_back(p->frame);
            QByteArray r = a(*p);
            replies.push_back(r);
            results.push_back(DataCom(&r, r.size())->result);
        }
        return results;
    }

    quint32 mark = 0;
    std::vector<QByteArray> frames;
    std::vector<QByteArray> replies;
};

// A link read takes two frames, the one-byte probe and then the request, and both entries carry
// the same exchange number and the same request fields.
TEST_F(JournalTest, LinkReadHasAProbeAndARequestEntry)
{
    queueRead(request(7, 10, 4));
    ASSERT_EQ(exchange({good, good}), (std::vector<int>{1, 1}));
    const std::vector<JOURNAL_ENTRY> e = since(mark);
    ASSERT_EQ(e.size(), 2u);

    const JOURNAL_ENTRY &probe = e[0];
    EXPECT_EQ(probe.size, sizeof(JOURNAL_ENTRY));
    EXPECT_EQ(probe.sequence, mark + 1);
    EXPECT_EQ(sentOf(probe), QByteArray(1, '\x05'));
    EXPECT_EQ(probe.sentLength, 1);
    EXPECT_EQ(replyOf(probe), QByteArray(1, '\x06'));
    EXPECT_EQ(probe.replyLength, 1);
    EXPECT_EQ(probe.replyLen, 1);
    EXPECT_EQ(probe.frameIndex, 0);
    EXPECT_EQ(probe.frameTotal, 2);
    EXPECT_EQ(probe.code, 1);
    EXPECT_EQ(probe.result, 1);
    EXPECT_EQ(probe.flags, 0u);
    EXPECT_TRUE(allZero(probe.sent, 1, TARVIK_JOURNAL_BYTES));

    const JOURNAL_ENTRY &req = e[1];
    EXPECT_EQ(req.sequence, mark + 2);
    EXPECT_EQ(req.exchange, probe.exchange);
    EXPECT_EQ(toHex(sentOf(req)), toHex(frames[1]));
    EXPECT_EQ(req.sentLength, 11);
    EXPECT_EQ(toHex(replyOf(req)), toHex(replies[1]));
    // A word takes four characters in a link reply, with five bytes around them: 5 + 4 * 4 = 21.
    EXPECT_EQ(req.replyLength, 21);
    EXPECT_EQ(req.replyLen, 21);
    EXPECT_EQ(req.frameIndex, 1);
    EXPECT_EQ(req.code, 1);
    for (const JOURNAL_ENTRY &x : e) {
        EXPECT_EQ(x.source, 0);
        EXPECT_EQ(x.station, info.stationNo);
        EXPECT_EQ(x.areaType, 7);
        EXPECT_EQ(x.address, 10);
        EXPECT_EQ(x.count, 4);
        EXPECT_EQ(x.rwFlag, 0);
        EXPECT_EQ(x.nodeId, 3);
    }

    // The read stays in the read list, so it is served again without being queued. The exchange
    // number grows by one per exchange, while the sequence grows with each frame.
    exchange({good, good});
    EXPECT_EQ(since(mark).back().exchange, probe.exchange + 1) << "the next exchange";
}

TEST_F(JournalTest, EveryRetryHasItsOwnEntry)
{
    info.retryLimit = 2;
    queueRead(request(7, 1, 1));
    // Three answers for two frames: the unanswered probe is sent again, and the request follows
    // once it is acknowledged. The result 0 means the frame will be retried.
    ASSERT_EQ(exchange({nothing, good, good}), (std::vector<int>{0, 1, 1}));
    const std::vector<JOURNAL_ENTRY> e = since(mark);
    ASSERT_EQ(e.size(), 3u);
    EXPECT_EQ(sentOf(e[0]), QByteArray(1, '\x05'));
    EXPECT_EQ(e[0].code, 41);
    EXPECT_EQ(e[0].result, 0);
    EXPECT_EQ(e[0].retryCount, 1);
    EXPECT_EQ(e[0].retryLimit, 2);
    EXPECT_EQ(e[0].replyLength, 0);
    EXPECT_EQ(e[0].replyKept, 0);
    EXPECT_EQ(e[0].flags, 0u);
    EXPECT_EQ(sentOf(e[1]), QByteArray(1, '\x05')) << "the same frame again";
    EXPECT_EQ(e[1].code, 1);
    EXPECT_EQ(e[1].retryCount, 1) << "a good reply does not reset the count";
    EXPECT_EQ(e[2].sentLength, 11);
    EXPECT_EQ(e[0].exchange, e[2].exchange);
}

TEST_F(JournalTest, DroppedWriteEndsItsExchange)
{
    // With no retries allowed, the first bad reply gives the request up, and DataCom returns the
    // error code itself instead of 0.
    info.retryLimit = 0;
    queueWrite(wordWrite(5, 1));
    queueRead(request(7, 1, 1));
    ASSERT_EQ(exchange({good, tooLong}), (std::vector<int>{1, 73}));
    exchange({good});
    const std::vector<JOURNAL_ENTRY> e = since(mark);
    ASSERT_EQ(e.size(), 3u);
    const JOURNAL_ENTRY &drop = e[1];
    // source tells where the request came from: 1 for the write queue, 0 for the read list. The
    // replay test uses it to choose the queue, with 2 for one-shot reads.
    EXPECT_EQ(drop.source, 1);
    EXPECT_EQ(drop.rwFlag, 1);
    EXPECT_EQ(drop.ownerKind, 2);
    EXPECT_EQ(drop.code, 73);
    EXPECT_EQ(drop.result, 73);
    EXPECT_EQ(drop.retryCount, 0);
    // replyLen is the length the driver expected and replyLength the length that arrived, here one
    // byte too many.
    EXPECT_EQ(drop.replyLen, 6);
    EXPECT_EQ(drop.replyLength, 7);
    EXPECT_EQ(toHex(replyOf(drop)), toHex(replies[1]));
    EXPECT_EQ(toHex(sentOf(drop)), toHex(frames[1]));
    EXPECT_EQ(e[2].exchange, drop.exchange + 1);
    EXPECT_EQ(e[2].source, 0);
}

// Relay mode has no probe, so a single frame makes up the exchange and frameTotal is 1.
TEST_F(JournalTest, RelayExchangeIsOneEntry)
{
    info.relayMode = 1;
    RW_VAR v = request(7, 100, 10, 2);
    queueRead(v);
    ASSERT_EQ(exchange({good}), std::vector<int>{1});
    const std::vector<JOURNAL_ENTRY> e = since(mark);
    ASSERT_EQ(e.size(), 1u);
    EXPECT_EQ(toHex(sentOf(e[0])),
              "16 02 00 03 01 00 07 00 00 00 64 00 0A 00 00 00 00 00 00 00 00 91");
    EXPECT_EQ(e[0].sentLength, 22);
    EXPECT_EQ(e[0].frameTotal, 1);
    EXPECT_EQ(e[0].frameIndex, 0);
    EXPECT_EQ(e[0].replyLen, 51);
    EXPECT_EQ(e[0].replyLength, 51);
    EXPECT_EQ(e[0].code, 1);
    EXPECT_EQ(e[0].flags, 0u);
}

// The probe answered with `length` bytes: what the entry keeps of them.
struct KeepCase {
    int length;
    int kept;
    // Set only when bytes were lost: a reply of exactly 64 bytes is kept whole and not flagged,
    // one of 65 is.
    bool cut;
};

// CTest names the test by this: what the case is, not its bytes.
void PrintTo(const KeepCase &c, std::ostream *os)
{
    *os << c.length << (c.length == 1 ? " byte -> " : " bytes -> ") << c.kept << " kept"
        << (c.cut ? ", cut" : "");
}

// JournalTest already derives from gtest's Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class ReplyKept : public JournalTest, public ::testing::WithParamInterface<KeepCase>
{
};

TEST_P(ReplyKept, FirstBytesAndTheCutFlag)
{
    const KeepCase c = GetParam();
    info.retryLimit = 5;
    queueRead(request(7, 1, 1));
    QByteArray reply;
    // Counting from 1 keeps the first 64 bytes nonzero, so the check for a zero tail cannot
    // mistake a reply byte for filler. The wrap to 0 comes only at byte 256, past what is kept.
    for (int i = 0; i < c.length; ++i)
        reply.append(char(i + 1));
    ASSERT_NE(ComCommunication(), nullptr);
    DataCom(&reply, reply.size());
    const std::vector<JOURNAL_ENTRY> e = since(mark);
    ASSERT_EQ(e.size(), 1u);
    EXPECT_EQ(e[0].replyLength, c.length);
    EXPECT_EQ(e[0].replyKept, c.kept);
    EXPECT_EQ(replyOf(e[0]), reply.left(c.kept));
    EXPECT_TRUE(allZero(e[0].reply, c.kept, TARVIK_JOURNAL_BYTES));
    EXPECT_EQ((e[0].flags & TARVIK_JOURNAL_REPLY_CUT) != 0, c.cut);
    EXPECT_EQ(e[0].flags & TARVIK_JOURNAL_SENT_CUT, 0u);
}

// Lengths lie on and either side of 8, 16 and 64, with 65 the shortest that is cut.
INSTANTIATE_TEST_SUITE_P(Lengths, ReplyKept,
                         ::testing::Values(KeepCase{0, 0, false}, KeepCase{1, 1, false},
                                           KeepCase{2, 2, false}, KeepCase{7, 7, false},
                                           KeepCase{8, 8, false}, KeepCase{9, 9, false},
                                           KeepCase{11, 11, false}, KeepCase{15, 15, false},
                                           KeepCase{16, 16, false}, KeepCase{17, 17, false},
                                           KeepCase{63, 63, false}, KeepCase{64, 64, false},
                                           KeepCase{65, 64, true}, KeepCase{300, 64, true}));

TEST_F(JournalTest, LongFramesAndRepliesAreCut)
{
    // A 32-word read: its 133-byte reply keeps its first bytes.
    queueRead(request(7, 0, 32));
    ASSERT_EQ(exchange({good, good}), (std::vector<int>{1, 1}));
    // A 20-word write: its 91-byte frame keeps its first bytes.
    setReadList({});
    queueWrite(wordWrite(40, 20));
    ASSERT_EQ(exchange({good, good}), (std::vector<int>{1, 1}));
    const std::vector<JOURNAL_ENTRY> e = since(mark);
    ASSERT_EQ(e.size(), 4u);

    EXPECT_EQ(e[1].flags, quint32(TARVIK_JOURNAL_REPLY_CUT));
    // 5 + 4 * 32 = 133 bytes for the read's reply; the write's frame below is 11 + 4 * 20 = 91.
    EXPECT_EQ(e[1].replyLength, 133);
    EXPECT_EQ(e[1].replyKept, TARVIK_JOURNAL_BYTES);
    EXPECT_EQ(replyOf(e[1]), replies[1].left(TARVIK_JOURNAL_BYTES));

    EXPECT_EQ(e[3].flags, quint32(TARVIK_JOURNAL_SENT_CUT));
    EXPECT_EQ(e[3].sentLength, 91);
    EXPECT_EQ(e[3].sentKept, TARVIK_JOURNAL_BYTES);
    EXPECT_EQ(sentOf(e[3]), frames[3].left(TARVIK_JOURNAL_BYTES));
}

TEST_F(JournalTest, LengthBeyondTheHostsBytesReadsAsZero)
{
    info.retryLimit = 5;
    queueRead(request(7, 1, 1));
    // One frame is handed out and judged three times. Three failures stay below the limit of 5, so
    // each call returns 0 and the request is not dropped in between.
    ASSERT_NE(ComCommunication(), nullptr);
    QByteArray ack(1, '\x06');
    // The first byte is the right answer to a probe, yet the reply fails because the stated length
    // is wrong.
    EXPECT_EQ(DataCom(&ack, 5)->result, 0);
    QByteArray junk(200, '\x06');
    EXPECT_EQ(DataCom(&junk, 100)->result, 0);
    EXPECT_EQ(DataCom(nullptr, 1)->result, 0);
    const std::vector<JOURNAL_ENTRY> e = since(mark);
    ASSERT_EQ(e.size(), 3u);
    // Five bytes said, one there: the other four are kept as 0.
    EXPECT_EQ(e[0].replyLength, 5);
    EXPECT_EQ(e[0].replyKept, 5);
    // The explicit length is needed: without it the literal would end at its first zero byte.
    EXPECT_EQ(replyOf(e[0]), QByteArray("\x06\0\0\0\0", 5));
    EXPECT_EQ(e[0].flags, 0u);
    EXPECT_EQ(e[0].code, 71);
    // More bytes there than said: only the length counts.
    EXPECT_EQ(e[1].replyLength, 100);
    EXPECT_EQ(e[1].replyKept, TARVIK_JOURNAL_BYTES);
    EXPECT_EQ(e[1].flags, quint32(TARVIK_JOURNAL_REPLY_CUT));
    // No reply at all is recorded as nothing received.
    EXPECT_EQ(e[2].replyLength, 0);
    EXPECT_EQ(e[2].replyKept, 0);
    EXPECT_EQ(e[2].code, 41);
}

TEST_F(JournalTest, EmptyQueueMakesNoEntry)
{
    // No frame was handed out, so there is no reply to judge. The returned pointer is not read
    // here.
    DataCom(nullptr, 0);
    EXPECT_TRUE(since(mark).empty());
}

TEST_F(JournalTest, RingKeepsTheNewestEntries)
{
    queueRead(request(7, 1, 1));
    const int calls = TARVIK_JOURNAL_ENTRIES + 44; // 150 exchanges of two frames
    for (int i = 0; i < calls / 2; ++i)
        ASSERT_EQ(exchange({good, good}), (std::vector<int>{1, 1}));

    const std::vector<JOURNAL_ENTRY> all = journal();
    ASSERT_EQ(all.size(), std::size_t(TARVIK_JOURNAL_ENTRIES));
    // 300 calls go into 256 places, so the first 44 entries are overwritten and the oldest one
    // left is mark + 45.
    EXPECT_EQ(all.back().sequence, mark + calls);
    for (std::size_t i = 1; i < all.size(); ++i) {
        ASSERT_EQ(all[i].sequence, all[i - 1].sequence + 1) << "oldest first, none missing";
        EXPECT_EQ(all[i].sentLength, all[i].frameIndex == 0 ? 1 : 11);
    }
    EXPECT_EQ(all.back().exchange, all[all.size() - 2].exchange);

    const std::vector<JOURNAL_ENTRY> newest = journal(10);
    ASSERT_EQ(newest.size(), 10u);
    // The newest ten still come oldest first: mark + 291 to mark + 300.
    EXPECT_EQ(newest.front().sequence, mark + calls - 9);
    EXPECT_EQ(newest.back().sequence, mark + calls);
}

TEST_F(JournalTest, HostRecordSizeIsTheStride)
{
    queueRead(request(7, 1, 1));
    exchange({good, good});
    exchange({good, good});

    // An older host record without the byte arrays.
    constexpr quint32 kShortWords = offsetof(JOURNAL_ENTRY, sent) / 4;
    std::vector<quint32> shortRecords(4 * kShortWords, 0xABABABABu);
    // Only the first record's size is set; the driver uses it as the distance between all records.
    shortRecords[0] = kShortWords * 4;
    auto *asEntries = reinterpret_cast<JOURNAL_ENTRY *>(shortRecords.data());
    ASSERT_EQ(GetExchangeJournal(asEntries, 4), 4);
    for (quint32 i = 0; i < 4; ++i) {
        JOURNAL_ENTRY e;
        std::memset(&e, 0, sizeof e);
        // Each short record is copied into a zeroed full one. Indexing asEntries would step by the
        // full record size and land in the wrong place.
        std::memcpy(&e, shortRecords.data() + i * kShortWords, kShortWords * 4);
        EXPECT_EQ(e.size, kShortWords * 4);
        EXPECT_EQ(e.sequence, mark + 1 + i);
        EXPECT_EQ(e.sentLength, i % 2 == 0 ? 1 : 11);
    }

    // A newer, longer host record: the driver's fields, the rest untouched.
    struct Longer {
        JOURNAL_ENTRY known;
        quint32 later[2];
    } longer[3];
    std::memset(longer, 0xCD, sizeof longer);
    longer[0].known.size = sizeof(Longer);
    ASSERT_EQ(GetExchangeJournal(&longer[0].known, 3), 3);
    for (int i = 0; i < 3; ++i) {
        // The size written back is the smaller of the two: the host's for short records, the
        // driver's own for longer ones.
        EXPECT_EQ(longer[i].known.size, sizeof(JOURNAL_ENTRY));
        // Four entries exist and three fit, so the first one, mark + 1, is left out.
        EXPECT_EQ(longer[i].known.sequence, mark + 2 + i);
        EXPECT_EQ(longer[i].later[0], 0xCDCDCDCDu);
        EXPECT_EQ(longer[i].later[1], 0xCDCDCDCDu);
    }

    JOURNAL_ENTRY e;
    e.size = 3;
    // A size too small for a record is refused with 0, and the record is left as it was.
    EXPECT_EQ(GetExchangeJournal(&e, 1), 0);
    EXPECT_EQ(e.size, 3u);
    e.size = sizeof e;
    EXPECT_EQ(GetExchangeJournal(&e, 0), 0);
    EXPECT_EQ(GetExchangeJournal(nullptr, 4), 0);
}

// The request a journal entry's exchange served, rebuilt from the entry and
// from the request frame when the journal holds it.
RW_VAR rebuildRequest(const std::vector<JOURNAL_ENTRY> &exchange)
{
    // Every entry of an exchange repeats the request's fields, so the first is enough for a read.
    // Only a write's values must be taken from the frames.
    const JOURNAL_ENTRY &first = exchange.front();
    RW_VAR v;
    v.ownerKind = first.ownerKind;
    v.ownerId = first.ownerId;
    v.rwFlag = first.rwFlag;
    v.nodeId = first.nodeId;
    v.areaType = first.areaType;
    v.address = first.address;
    v.station = first.station;
    v.count = first.count;
    if (v.rwFlag != 1)
        return v;
    const bool bits = v.areaType >= 0 && v.areaType <= 6;
    // Areas 0 to 6 hold bits and take one byte, the others two bytes per word. The zeros stay when
    // the exchange ended at its probe and no request frame was recorded.
    v.data = QByteArray(bits ? 1 : 2 * v.count, '\0');
    for (const JOURNAL_ENTRY &e : exchange) {
        const QByteArray f = sentOf(e);
        if (f.size() > 1 && f.at(0) == '\x02' && bits) {
            v.data[0] = f.at(1) == 'o' ? 1 : 0;
        } else if (f.size() > 1 && f.at(0) == '\x02') {
            // Values start at byte 8 as pairs of hex digits. A cut frame gives only what was kept:
            // of a 20-word write's 40 value bytes, 64 kept characters yield 28, and the rest stay
            // 0.
            for (int i = 0; i < v.data.size() && 8 + 2 * i + 1 < f.size(); ++i)
                v.data[i] = char(QByteArray::fromHex(f.mid(8 + 2 * i, 2)).at(0));
        } else if (f.size() > 1) {
            // 21 bytes come before the values and one after, which matches the 22-byte relay read
            // that carries none. A 24-byte frame thus gives two value bytes.
            v.data = f.mid(21, e.sentLength - 22); // relay write: the value bytes
        }
    }
    return v;
}

// Decided by exclusion: link frames begin with 0x05 or 0x02. An entry with no bytes kept counts as
// link.
bool isRelayFrame(const JOURNAL_ENTRY &e)
{
    return e.sentKept > 0 && e.sent[0] != 0x05 && e.sent[0] != 0x02;
}

TEST_F(JournalTest, ReplayOfADumpGivesTheSameResults)
{
    // A session: good and failed replies, retries across exchanges, a drop,
    // another node's read, relay frames and a cut reply.
    info.retryLimit = 2;
    auto run = [&](void (*queue)(const RW_VAR &), const RW_VAR &v,
                   std::initializer_list<Answer> answers) {
        // The read list is emptied after each run, or its item would be served again in the next
        // one.
        queue(v);
        exchange(answers);
        setReadList({});
    };
    // Longer than the 64 bytes kept, so the replay can only restore its length, not its tail; the
    // judgement must still come out the same.
    const Answer long140 = [](const Protocol &) { return QByteArray(140, '7'); };
    RW_VAR remote = request(8, 0, 3);
    remote.nodeId = 4;
    RW_VAR bitWrite = request(0, 13, 1, 3, 2);
    bitWrite.rwFlag = 1;
    bitWrite.data = QByteArray(1, '\x01');
    run(queueRead, request(7, 10, 4), {good, good});
    run(queueWrite, wordWrite(5, 2), {nothing, good, good});
    run(queueOnce, request(0, 16, 2, 4, 7), {good, tooLong, corrupt});
    run(queueRead, remote, {good, good});
    run(queueWrite, bitWrite, {good, corrupt, good});
    run(queueRead, request(7, 0, 32), {good, long140, nothing});
    info.relayMode = 1;
    run(queueRead, request(7, 100, 10, 2), {good});
    RW_VAR relayWrite = wordWrite(1, 1);
    relayWrite.areaType = 9;
    run(queueWrite, relayWrite, {corrupt, good});
    const std::vector<JOURNAL_ENTRY> dump = since(mark);
    ASSERT_EQ(dump.size(), 19u);

    // A fresh driver replays the dump: each exchange's request is queued
    // where it came from, each frame is answered with the recorded reply at
    // its true length.
    resetDriver();
    info = usualSettings();
    info.localNode = 3;
    SetComInfo(&info);
    // Taken after the reset, so only the replay's own entries are compared.
    const quint32 replayMark = newestSequence();
    std::size_t i = 0;
    while (i < dump.size()) {
        std::vector<JOURNAL_ENTRY> ex;
        // Consecutive entries with the same exchange number form one exchange. This loop also
        // advances the outer index, so the while needs no step of its own.
        for (const quint32 n = dump[i].exchange; i < dump.size() && dump[i].exchange == n; ++i)
            ex.push_back(dump[i]);
        info.relayMode = isRelayFrame(ex.front()) ? 1 : 0;
        info.retryLimit = ex.front().retryLimit;
        const RW_VAR v = rebuildRequest(ex);
        (ex.front().source == 1 ? queueWrite : ex.front().source == 2 ? queueOnce : queueRead)(v);
        for (const JOURNAL_ENTRY &e : ex) {
            Protocol *p = ComCommunication();
            ASSERT_NE(p, nullptr) << "entry " << e.sequence;
            EXPECT_EQ(p->sendLen, e.sentLength);
            EXPECT_EQ(toHex(p->frame.left(e.sentKept)), toHex(sentOf(e)));
            QByteArray reply = replyOf(e);
            // The lost tail of a cut reply is filled with '0' up to the recorded length, as
            // DataCom judges the length too.
            if (e.replyLength > reply.size())
                reply.append(QByteArray(e.replyLength - reply.size(), '0'));
            EXPECT_EQ(DataCom(&reply, e.replyLength)->result, e.result) << "entry " << e.sequence;
        }
        setReadList({});
    }

    const std::vector<JOURNAL_ENTRY> replayed = since(replayMark);
    ASSERT_EQ(replayed.size(), dump.size());
    for (std::size_t k = 0; k < dump.size(); ++k) {
        // Sequence and exchange numbers are not compared, since they depend on where the counting
        // stood.
        EXPECT_EQ(replayed[k].code, dump[k].code) << k;
        EXPECT_EQ(replayed[k].result, dump[k].result) << k;
        EXPECT_EQ(replayed[k].retryCount, dump[k].retryCount) << k;
        EXPECT_EQ(replayed[k].frameIndex, dump[k].frameIndex) << k;
        EXPECT_EQ(replayed[k].flags, dump[k].flags) << k;
    }
    // The dump holds what makes it worth replaying.
    std::vector<int> results;
    for (const JOURNAL_ENTRY &e : dump)
        results.push_back(e.result);
    // In run order: 1 1, 0 1 1, 1 0 15, 100 100, 1 0 1, 1 0 41, 1, 0 1. With retryLimit 2 the
    // second failure drops the request and returns its code, as 15 and 41 show; 100 comes from the
    // read for node 4 while the local node is 3.
    EXPECT_EQ(results,
              (std::vector<int>{1, 1, 0, 1, 1, 1, 0, 15, 100, 100, 1, 0, 1, 1, 0, 41, 1, 0, 1}));
}

} // namespace
