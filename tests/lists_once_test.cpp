// The one-shot read queue: cutting into blocks, de-duplication per
// requester, the queue limit and mode 1.
#include "driver_fixture.h"
#include "kit/replies.h"
#include "lists/blocks.h"
#include "lists/waiting_blocks.h"

#include <QtCore/QString>

#include <algorithm>
#include <climits>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace
{

using Ranges = std::vector<std::pair<int, int>>; // address, count

// The queue's blocks in the order they would be read, without owner or station; tests that depend
// on those look at the records themselves.
Ranges queued()
{
    Ranges out;
    for (const RW_VAR &v : qAsConst(PLC_driver.onceList))
        out.emplace_back(v.address, v.count);
    return out;
}

// A request by owner (2, 1) unless another id is given; the callback tests look for that pair.
// Station 7 differs from the station number the settings test uses, which shows whether a call
// replaced it.
RW_VAR onceRead(int area, const char *text, int count, int ownerId = 1)
{
    RW_VAR v;
    v.ownerKind = 2;
    v.ownerId = ownerId;
    v.areaType = area;
    v.addrText = text;
    v.count = count;
    v.station = 7;
    return v;
}

struct SplitCase {
    const char *name;
    int blockSize;
    int area;
    const char *text;
    int count;
    // Doubles as the expected answer: starting from an empty queue, the returned queue size equals
    // the number of blocks.
    Ranges expected;
};

class OnceQueue : public DriverTest
{
};

// For bits the range is widened to whole bytes first. "15" in area 1 is word 1, bit 5, so bit 21:
// the read starts at bit 16 and needs (5 + 30) / 8 + 1 = 5 bytes. Blocks of 2 bytes then begin 16
// bits apart: 16/2, 32/2, 48/1.
TEST_F(OnceQueue, SplitsIntoBlocks)
{
    const SplitCase cases[] = {
        {"words", 32, 7, "100", 70, {{100, 32}, {132, 32}, {164, 6}}},
        {"words exact", 32, 8, "0", 64, {{0, 32}, {32, 32}}},
        {"bits in bytes", 2, 1, "15", 30, {{16, 2}, {32, 2}, {48, 1}}},
        {"whole byte one more", 32, 0, "0", 8, {{0, 2}}},
        {"bit count 0 one byte", 32, 6, "13", 0, {{8, 1}}},
        {"word count 0 nothing", 32, 9, "13", 0, {}},
        {"negative count nothing", 32, 0, "3", -1, {}},
        {"negative word count nothing", 32, 7, "3", -40, {}},
        {"block size 0 nothing", 0, 7, "10", 4, {}},
        {"negative block size nothing", -2, 0, "10", 4, {}},
        {"beyond int range not built", 32, 7, "2147483640", 100, {{2147483640, 32}}},
    };
    for (const SplitCase &c : cases) {
        SCOPED_TRACE(c.name);
        resetDriver();
        info.blockSize = c.blockSize;
        RW_VAR var = onceRead(c.area, c.text, c.count);
        // Non-zero on purpose: the checks below expect the call to clear both fields in the queued
        // blocks and in the caller's record, even when the read gives no block.
        var.aux1 = 5;
        var.aux2 = 6;
        EXPECT_EQ(AddListOnceReadVar(&var, 0), int(c.expected.size()));
        EXPECT_EQ(queued(), c.expected);
        for (const RW_VAR &q : qAsConst(PLC_driver.onceList)) {
            EXPECT_EQ(q.ownerKind, 2);
            EXPECT_EQ(q.ownerId, 1);
            EXPECT_EQ(q.areaType, c.area);
            EXPECT_EQ(q.addrText, c.text);
            EXPECT_EQ(q.aux1, 0);
            EXPECT_EQ(q.aux2, 0);
        }
        EXPECT_EQ(var.aux1, 0);
        EXPECT_EQ(var.aux2, 0);
        // The caller's record is left on the last block of its read. For reads without blocks the
        // address and count are not checked here.
        if (!c.expected.empty()) {
            EXPECT_EQ(var.address, c.expected.back().first);
            EXPECT_EQ(var.count, c.expected.back().second);
        }
    }
}

TEST_F(OnceQueue, SameRequesterQueuedOnceOtherRequestersAgain)
{
    RW_VAR first = onceRead(7, "100", 70);
    EXPECT_EQ(AddListOnceReadVar(&first, 0), 3);
    EXPECT_EQ(first.address, 164);
    EXPECT_EQ(first.count, 6);

    // A new record is needed to ask again: the first one now holds count 6 and would no longer
    // describe the whole read of 70 words.
    RW_VAR again = onceRead(7, "100", 70);
    EXPECT_EQ(AddListOnceReadVar(&again, 0), 3);

    RW_VAR otherId = onceRead(7, "100", 70, 2);
    EXPECT_EQ(AddListOnceReadVar(&otherId, 0), 6);

    RW_VAR otherKind = onceRead(7, "100", 70);
    otherKind.ownerKind = 3;
    EXPECT_EQ(AddListOnceReadVar(&otherKind, 0), 9);

    // Overlapping but different blocks are queued.
    RW_VAR shifted = onceRead(7, "101", 70);
    // The blocks are 101/32, 133/32 and 165/6. None equals a waiting block in both address and
    // count, so the queue grows from 9 to 12.
    EXPECT_EQ(AddListOnceReadVar(&shifted, 0), 12);
}

TEST_F(OnceQueue, HeadCountsAsWaiting)
{
    RW_VAR first = onceRead(7, "10", 4);
    AddListOnceReadVar(&first, 0);
    // Copied after the split, so it carries the parsed address and the station from the settings.
    // Mode 1 queues a record as it stands, and a raw one would not compare equal to the block
    // requested below.
    RW_VAR head = PLC_driver.onceList.first();
    setOnceList({});
    AddListOnceReadVar(&head, 1);
    RW_VAR other = onceRead(7, "50", 4);
    AddListOnceReadVar(&other, 1);

    RW_VAR same = onceRead(7, "10", 4);
    // The answer stays 2: the matching block is found although it is the first entry, the place
    // from which the next exchange is taken.
    EXPECT_EQ(AddListOnceReadVar(&same, 0), 2);
}

TEST_F(OnceQueue, StationFromSettingsInSingleStationMode)
{
    info.stationNo = 3;
    RW_VAR single = onceRead(7, "10", 4);
    AddListOnceReadVar(&single, 0);
    EXPECT_EQ(single.station, 3);
    EXPECT_EQ(PLC_driver.onceList.last().station, 3);

    info.multiStation = 1;
    RW_VAR multi = onceRead(7, "10", 4);
    // The station is part of what makes blocks equal. This read has station 7 and the waiting one
    // 3, so it is queued and last() is the new entry.
    AddListOnceReadVar(&multi, 0);
    EXPECT_EQ(multi.station, 7);
    EXPECT_EQ(PLC_driver.onceList.last().station, 7);
}

TEST_F(OnceQueue, InvalidTextQueuesNothingAndKeepsTheRecord)
{
    // One entry is waiting beforehand, so the 0 expected below is told apart from a queue size: an
    // unreadable address answers 0 even though the queue holds 1.
    RW_VAR waiting = onceRead(7, "1", 1);
    AddListOnceReadVar(&waiting, 1);
    RW_VAR bad = onceRead(2, "", 4);
    bad.aux1 = 9;
    bad.address = 77;
    EXPECT_EQ(AddListOnceReadVar(&bad, 0), 0);
    EXPECT_EQ(PLC_driver.onceList.size(), 1);
    EXPECT_EQ(bad.aux1, 9);
    EXPECT_EQ(bad.address, 77);
    EXPECT_EQ(bad.station, 7);
}

TEST_F(OnceQueue, AreaAboveNineUsesTheRecordsAddress)
{
    RW_VAR var = onceRead(12, "7", 40);
    var.address = 500;
    EXPECT_EQ(AddListOnceReadVar(&var, 0), 2);
    EXPECT_EQ(queued(), (Ranges{{500, 32}, {532, 8}}));

    // Blocks would begin at INT_MAX - 40, INT_MAX - 8 and INT_MAX + 24. The third is outside the
    // int range and is not built, so the two new entries bring the queue to 4.
    RW_VAR top = onceRead(12, "7", 100);
    top.address = INT_MAX - 40;
    EXPECT_EQ(AddListOnceReadVar(&top, 0), 4);
    EXPECT_EQ(PLC_driver.onceList.at(2).address, INT_MAX - 40);
    EXPECT_EQ(PLC_driver.onceList.at(3).address, INT_MAX - 8);
}

// A count beyond the area is cut to the area's size before the split.
TEST_F(OnceQueue, HugeCountsAreCutToTheArea)
{
    struct Variant {
        int area;
        const char *text;
        int size;
    };
    const Variant variants[] = {
        {3, "0", 4096}, {5, "0", 256}, {7, "0", 10000}, {8, "0", 256}, {13, "0", 10000}};
    // One unit per block makes the number of blocks follow the count directly, so a count that was
    // not cut would show.
    info.blockSize = 1;
    for (const Variant &v : variants) {
        SCOPED_TRACE("area " + std::to_string(v.area));
        resetDriver();
        RW_VAR exact = onceRead(v.area, v.text, v.size);
        // Areas 7 and 13 need 10000 blocks here, more than the queue takes, so nothing is queued
        // and both runs answer 0. For them the record's last block, compared at the end, is what
        // shows that the count was cut.
        const int expected = std::min(AddListOnceReadVar(&exact, 0), 1024);
        const Ranges expectedRanges = queued();
        resetDriver();
        RW_VAR huge = onceRead(v.area, v.text, INT_MAX);
        EXPECT_EQ(AddListOnceReadVar(&huge, 0), expected);
        EXPECT_EQ(queued(), expectedRanges);
        // The record ends on the last block even where the queue was full.
        EXPECT_EQ(huge.address, exact.address);
        EXPECT_EQ(huge.count, exact.count);
    }
}

TEST_F(OnceQueue, LimitOf1024ExceptInMode1)
{
    for (int i = 0; i < 1023; ++i) {
        // Each filler gets its own owner id, from 100 upwards, which keeps fillers distinct from
        // one another and from owner 1.
        RW_VAR v = onceRead(7, "0", 1, 100 + i);
        ASSERT_EQ(AddListOnceReadVar(&v, 1), i + 1);
    }
    // Three blocks do not fit in the one place left: none is queued.
    RW_VAR split = onceRead(7, "100", 70);
    // The refused read answers with the unchanged size, and its record still ends on 164/6 as if
    // it had been queued. A caller cannot tell a refusal from the record.
    EXPECT_EQ(AddListOnceReadVar(&split, 0), 1023);
    EXPECT_EQ(PLC_driver.onceList.last().ownerId, 100 + 1022);
    EXPECT_EQ(split.address, 164);
    EXPECT_EQ(split.count, 6);
    RW_VAR one = onceRead(7, "100", 1);
    EXPECT_EQ(AddListOnceReadVar(&one, 0), 1024);

    RW_VAR unconditional = onceRead(2, "", -5);
    // Mode 1 skips the limit, the parsing and the duplicate test: the same record goes in twice,
    // taking the queue to 1025 and 1026.
    EXPECT_EQ(AddListOnceReadVar(&unconditional, 1), 1025);
    EXPECT_EQ(AddListOnceReadVar(&unconditional, 1), 1026);
    // Mode 1 copies the record as it is: nothing parsed, nothing changed.
    const RW_VAR &last = PLC_driver.onceList.last();
    EXPECT_EQ(last.addrText, "");
    EXPECT_EQ(last.count, -5);
    EXPECT_EQ(last.station, 7);
}

// One callback as the tests compare it. In the checks below status 1 means the read was done and 2
// that it was refused or failed.
struct Call {
    int kind, id, status;
    bool operator==(const Call &o) const
    {
        return kind == o.kind && id == o.id && status == o.status;
    }
};
// Global because the driver takes a plain function pointer, which cannot capture a test's own
// vector. Calls stay here from test to test, so each test that uses it clears it first.
std::vector<Call> gCalls;
void recordCallback(int, int kind, int id, int status)
{
    gCalls.push_back({kind, id, status});
}

std::vector<Call> callsOf(int kind, int id)
{
    std::vector<Call> out;
    for (const Call &c : gCalls)
        if (c.kind == kind && c.id == id)
            out.push_back(c);
    return out;
}

// A read that the queue cannot take whole is not queued at all, and its
// owner hears of it once, from the next ComCommunication; a read that fits
// exactly is queued whole and reported done once all of it was read.
TEST_F(OnceQueue, AReadIsQueuedWholeOrNotAtAll)
{
    struct LimitCase {
        const char *name;
        int others;  // blocks of other owners already queued
        int waiting; // blocks of this very read already queued by its owner
        // Only blocks not yet waiting need room. With 1022 others and 1 waiting, two new blocks
        // would make 1025, so the read is refused; with 1021 and 3 waiting nothing is added and a
        // full queue still accepts it.
        bool fits;
    };
    const LimitCase cases[] = {
        {"three blocks fit exactly", 1021, 0, true},
        {"one block past the limit", 1022, 0, false},
        {"two waiting, the third fits exactly", 1021, 2, true},
        {"one waiting, the other two one past", 1022, 1, false},
        {"all three waiting in a full queue", 1021, 3, true},
    };
    const Ranges blocks{{10, 32}, {42, 32}, {74, 6}};
    info.relayMode = 1; // frames for every block
    for (const LimitCase &c : cases) {
        SCOPED_TRACE(c.name);
        resetDriver();
        gCalls.clear();
        RegistCallBackFuncIntf(recordCallback, 0);
        for (int i = 0; i < c.others; ++i) {
            RW_VAR v = onceRead(7, "0", 1, 100 + i);
            AddListOnceReadVar(&v, 1);
        }
        for (int j = 0; j < c.waiting; ++j) {
            // These entries stand for blocks of the same read, so address, count and station must
            // be exactly what the split would give. Any difference would make them other blocks,
            // and the read would need more room than the case says.
            RW_VAR v = onceRead(7, "10", 1);
            v.station = info.stationNo; // as the splitting path sets it
            v.address = blocks[j].first;
            v.count = blocks[j].second;
            AddListOnceReadVar(&v, 1);
        }
        const Ranges before = queued();

        RW_VAR read = onceRead(7, "10", 70);
        const int size = AddListOnceReadVar(&read, 0);
        EXPECT_EQ(read.address, 74);
        EXPECT_EQ(read.count, 6);
        if (c.fits) {
            EXPECT_EQ(size, 1024);
            const Ranges after = queued();
            // The fillers went in first, so the read's three blocks form the tail in order,
            // whether this call added them or they were already waiting.
            EXPECT_EQ(Ranges(after.end() - 3, after.end()), blocks);
        } else {
            EXPECT_EQ(size, c.others + c.waiting);
            EXPECT_EQ(queued(), before);
        }
        EXPECT_TRUE(gCalls.empty()) << "no callback on the caller's thread";

        ASSERT_NE(ComCommunication(), nullptr);
        const std::vector<Call> refusal{{2, 1, 2}};
        // In the fitting cases nothing has been reported yet, since no block has been read at this
        // point. A refusal is delivered by this first call.
        EXPECT_EQ(callsOf(2, 1), c.fits ? std::vector<Call>() : refusal);
        // Every queued block read with a good reply: the refused owner is
        // never told its read was done, the other one is, once.
        // (A null choice after five one-shot exchanges is the scheduler's
        // pause; the next call goes on.)
        for (int turn = 0; turn < 4096 && !PLC_driver.onceList.isEmpty(); ++turn)
            runExchange([](const Protocol &p) { return goodReply(p); });
        // The loop above is bounded so that a queue which never drains fails here instead of
        // hanging. The bound is well above the 1024 blocks because some turns exchange nothing.
        ASSERT_TRUE(PLC_driver.onceList.isEmpty());
        // One call for the whole read, not one for each of its three blocks.
        EXPECT_EQ(callsOf(2, 1), (std::vector<Call>{{2, 1, c.fits ? 1 : 2}}));
    }
}

TEST_F(OnceQueue, ARefusedOwnerIsToldOnceAndOnlyWhenLocal)
{
    RegistCallBackFuncIntf(recordCallback, 0);
    gCalls.clear();
    info.localNode = 4;
    for (int i = 0; i < 1024; ++i) {
        RW_VAR v = onceRead(7, "0", 1, 100 + i);
        v.nodeId = 4;
        AddListOnceReadVar(&v, 1);
    }
    // Two refusals of the same owner before the driver gets to report: they must end in a single
    // callback.
    for (int attempt = 0; attempt < 2; ++attempt) {
        RW_VAR local = onceRead(7, "100", 1);
        local.nodeId = 4;
        EXPECT_EQ(AddListOnceReadVar(&local, 0), 1024);
    }
    RW_VAR remote = onceRead(7, "100", 1, 9);
    // The node differs from localNode 4, so this owner's refusal is not reported here.
    remote.nodeId = 5;
    EXPECT_EQ(AddListOnceReadVar(&remote, 0), 1024);

    EXPECT_NE(ComCommunication(), nullptr);
    // Compares the complete record of calls, so a report for the remote owner 9 or for a filler
    // would fail as well.
    EXPECT_EQ(gCalls, (std::vector<Call>{{2, 1, 2}}));
    EXPECT_NE(ComCommunication(), nullptr); // the exchange under way
    EXPECT_EQ(gCalls.size(), 1u);
    // Takes the callback out again, so that later tests do not write into gCalls.
    RegistCallBackFuncIntf(nullptr, 0);
}

// Refused while a block the owner queued before is under way: that block
// ends, but the owner hears only that its read failed, once, when the next
// exchange is chosen.
TEST_F(OnceQueue, ARefusalWhileTheOwnersBlockIsUnderWay)
{
    RegistCallBackFuncIntf(recordCallback, 0);
    gCalls.clear();
    info.relayMode = 1; // one frame an exchange
    RW_VAR earlier = onceRead(7, "10", 4);
    ASSERT_EQ(AddListOnceReadVar(&earlier, 0), 1);
    // Starts at 1 because the owner's own block already holds one place; together they make 1024.
    for (int i = 1; i < 1024; ++i) {
        RW_VAR v = onceRead(7, "0", 1, 100 + i);
        AddListOnceReadVar(&v, 1);
    }
    Protocol *p = ComCommunication();
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(p->var.ownerId, 1);

    // Word 20 rather than 10: a repeat of the block under way would count as waiting and be
    // accepted even in a full queue.
    RW_VAR refused = onceRead(7, "20", 4);
    EXPECT_EQ(AddListOnceReadVar(&refused, 0), 1024);
    // While an exchange is under way the call returns that same exchange and reports nothing. The
    // refusal has to wait for the next choice.
    EXPECT_EQ(ComCommunication(), p);
    QByteArray reply = goodReply(*p);
    EXPECT_EQ(DataCom(&reply, reply.size())->result, 1);
    EXPECT_TRUE(callsOf(2, 1).empty());
    ASSERT_NE(ComCommunication(), nullptr);
    EXPECT_EQ(callsOf(2, 1), (std::vector<Call>{{2, 1, 2}}));
    RegistCallBackFuncIntf(nullptr, 0);
}

// Mode 0 needs the settings for block size and station, so without them it answers 0 and leaves
// the record alone. Mode 1 only copies and still works. A null record gives 0 in both modes.
TEST_F(OnceQueue, WithoutSettingsOnlyMode1Works)
{
    SetComInfo(nullptr);
    RW_VAR var = onceRead(7, "10", 4);
    var.aux1 = 3;
    EXPECT_EQ(AddListOnceReadVar(&var, 0), 0);
    EXPECT_TRUE(PLC_driver.onceList.isEmpty());
    EXPECT_EQ(var.aux1, 3);
    EXPECT_EQ(var.station, 7);
    EXPECT_EQ(AddListOnceReadVar(&var, 1), 1);
    EXPECT_EQ(AddListOnceReadVar(nullptr, 0), 0);
    EXPECT_EQ(AddListOnceReadVar(nullptr, 1), 0);
}

// ---------------------------------------------------------------------------
// The one-pass test for waiting blocks against the plain scan, and random
// sequences of calls against a plain model of the queue.

// Blocks of a read as the queue cuts them, and random entries near them: the
// same or another requester, station or area, addresses on, beside and
// between the blocks, counts equal or not.
TEST(WaitingBlocks, OnePassMatchesThePlainScan)
{
    // A fixed seed repeats the same sequence in each run, so the round number in a failure message
    // is enough to find the case again.
    std::mt19937 rng(20261224);
    const int blockSizes[] = {1, 2, 3, 7, 8, 16, 31, 32, 63, 64, 1000, 100000};
    int none = 0;
    int some = 0;
    int all = 0;
    for (int round = 0; round < 3000; ++round) {
        const int area = int(rng() % 14);
        const int blockSize = blockSizes[rng() % (sizeof blockSizes / sizeof blockSizes[0])];
        const int count = rng() % 8 == 0 ? INT_MAX : int(rng() % 300);
        const qint64 address =
            rng() % 10 == 0 ? qint64(INT_MAX) - int(rng() % 200) : qint64(rng() % 10000);
        RW_VAR read;
        read.ownerKind = 2;
        read.ownerId = int(rng() % 3);
        read.station = int(rng() % 3);
        read.areaType = area;
        std::vector<lists::OnceBlock> blocks;
        const lists::BlockRange range = lists::blockRange(area, address, count, blockSize);
        lists::forEachBlock(range.start, range.length, blockSize, range.step,
                            [&blocks](int a, int c) {
                                blocks.push_back({a, c});
                            });
        QList<RW_VAR> queue;
        const int entries = int(rng() % 40);
        for (int e = 0; e < entries; ++e) {
            // Starts as a copy of the read, so an entry matches the requester unless one of the
            // draws below changes it. A redraw may also give the old value again.
            RW_VAR entry = read;
            if (rng() % 4 == 0)
                entry.ownerId = int(rng() % 3);
            if (rng() % 4 == 0)
                entry.ownerKind = int(rng() % 3);
            if (rng() % 4 == 0)
                entry.station = int(rng() % 3);
            if (rng() % 4 == 0)
                entry.areaType = int(rng() % 14);
            if (!blocks.empty() && rng() % 3 != 0) {
                const lists::OnceBlock &b = blocks[rng() % blocks.size()];
                // One below, on or one above a block's start. The sum is made in 64 bits because a
                // block may begin at INT_MAX; a result past the int range falls back to the
                // block's own address.
                const qint64 near = qint64(b.address) + int(rng() % 3) - 1;
                entry.address = near > INT_MAX ? b.address : int(near);
                entry.count = rng() % 4 == 0 ? b.count + 1 : b.count;
            } else {
                entry.address = int(rng() % 10000);
                entry.count = int(rng() % 64);
            }
            queue.append(entry);
        }
        const int n = int(blocks.size());
        // Elements are char because std::vector<bool> has no array of bool to point into. The one
        // element more keeps the buffer non-empty when the read has no blocks.
        std::vector<char> plain(std::size_t(n) + 1);
        std::vector<char> fast(std::size_t(n) + 1);
        lists::plainWaiting(queue, read, blocks.data(), n, reinterpret_cast<bool *>(plain.data()));
        lists::markWaiting(queue, read, blocks.data(), n, reinterpret_cast<bool *>(fast.data()));
        ASSERT_EQ(fast, plain) << "round " << round;
        const long waiting = std::count(plain.begin(), plain.begin() + n, 1);
        (waiting == 0 ? none : waiting == n ? all : some) += 1;
    }
    // Guards the test itself: the random rounds must have produced reads with no block waiting,
    // with some and with all. A read without blocks counts as none.
    EXPECT_GT(none, 0);
    EXPECT_GT(some, 0);
    EXPECT_GT(all, 0);
}

// Address text as a screen writes it: areas 0..4 take the word in decimal
// and the bit in one hexadecimal digit.
QString onceText(int area, int address)
{
    // Bit 202 becomes "12A": 202 / 16 = 12 and 202 % 16 = 10. Areas 5 and 6 are read in bytes too,
    // but their text is a plain decimal number.
    if (area >= 0 && area <= 4)
        return QString::number(address / 16) + QString::number(address % 16, 16).toUpper();
    return QString::number(address);
}

// Equality over all six fields is the model's duplicate rule: the same requester, station, area
// and exact block.
struct ModelEntry {
    int ownerKind, ownerId, station, area, address, count;
    bool operator==(const ModelEntry &o) const
    {
        return ownerKind == o.ownerKind && ownerId == o.ownerId && station == o.station &&
               area == o.area && address == o.address && count == o.count;
    }
};

std::vector<ModelEntry> modelOf(const QList<RW_VAR> &list)
{
    std::vector<ModelEntry> out;
    for (const RW_VAR &v : list)
        out.push_back({v.ownerKind, v.ownerId, v.station, v.areaType, v.address, v.count});
    return out;
}

// Random calls in both modes and both station modes, block sizes 1..64 and
// big ones, reads up to and past the ends of the areas and of the int range,
// the same reads asked for again by the same and other requesters, the queue
// filled to its limit, and heads taken off as exchanges would: the queue,
// the answer, the record and the refused owners as a plain model has them.
TEST_F(OnceQueue, RandomCallsFollowThePlainRules)
{
    std::mt19937 rng(1224);
    const int areaUnits[14] = {4096,  4096, 4096, 4096,  4096,  256,   256,
                               10000, 256,  256,  10000, 10000, 10000, 10000};
    std::vector<ModelEntry> model;
    // Grows through the whole test. Nothing here calls ComCommunication, which would report the
    // owners, so the driver's list is expected to grow in step.
    std::vector<std::pair<int, int>> refusedOwners;
    int refusals = 0;
    int deduplicated = 0;
    for (int call = 0; call < 6000; ++call) {
        SCOPED_TRACE("call " + std::to_string(call));
        info.multiStation = int(rng() % 2);
        info.stationNo = int(rng() % 3);
        info.localNode = int(rng() % 2);
        const int choice = int(rng() % 100);
        info.blockSize = choice < 5 ? 1000 + int(rng() % 100000) : 1 + int(rng() % 64);
        if (choice < 8 && !PLC_driver.onceList.isEmpty()) { // an exchange takes the head
            PLC_driver.onceList.removeFirst();
            model.erase(model.begin());
            continue;
        }
        if (choice < 10) { // others fill the queue close to its limit
            // The target lies between 1000 and 1029. Mode 1 ignores the limit, so the queue may
            // end a little below 1024, exactly on it or beyond it.
            const int target = 1000 + int(rng() % 30);
            while (int(model.size()) < target) {
                RW_VAR other;
                other.ownerKind = 9;
                other.ownerId = int(model.size());
                other.areaType = 7;
                other.address = 0;
                other.count = 1;
                ASSERT_EQ(AddListOnceReadVar(&other, 1), int(model.size()) + 1);
                model.push_back({9, other.ownerId, other.station, 7, 0, 1});
            }
            continue;
        }
        if (choice < 12) {
            PLC_driver.onceList.clear();
            model.clear();
            continue;
        }

        const int area = int(rng() % 14);
        const int units = areaUnits[area];
        const int address = rng() % 6 == 0 ? units - 1 - int(rng() % 40) : int(rng() % 64);
        const int count = rng() % 10 == 0 ? INT_MAX : int(rng() % 200);
        RW_VAR var;
        var.ownerKind = 2;
        var.ownerId = int(rng() % 3);
        var.station = int(rng() % 3);
        var.nodeId = int(rng() % 2);
        var.areaType = area;
        var.addrText = onceText(area, std::max(address, 0));
        var.count = count;
        var.address = area > 9 && rng() % 4 == 0 ? INT_MAX - int(rng() % 300) : address;
        const int mode = rng() % 10 == 0 ? 1 : 0;
        // Taken before the call. Mode 1 expects the record back unchanged, and a read without
        // blocks expects its address and count unchanged.
        RW_VAR expectedRecord = var;

        if (mode == 1) {
            model.push_back({var.ownerKind, var.ownerId, var.station, area, var.address, count});
        } else {
            if (info.multiStation == 0)
                expectedRecord.station = info.stationNo;
            expectedRecord.aux1 = 0;
            expectedRecord.aux2 = 0;
            const int from = area > 9 ? var.address : address;
            const lists::BlockRange range = lists::blockRange(area, from, count, info.blockSize);
            // New blocks are collected apart first, because whether they may join the queue is
            // known only once all of them are counted.
            std::vector<ModelEntry> fresh;
            lists::forEachBlock(
                range.start, range.length, info.blockSize, range.step, [&](int a, int c) {
                    // Set for each block, waiting or new, and before the room is checked, so the
                    // expected record ends on the last block even when the read is refused.
                    expectedRecord.address = a;
                    expectedRecord.count = c;
                    const ModelEntry e{var.ownerKind, var.ownerId, expectedRecord.station,
                                       area,          a,           c};
                    if (std::find(model.begin(), model.end(), e) != model.end())
                        ++deduplicated;
                    else
                        fresh.push_back(e);
                });
            // A queue beyond the limit has room 0, not less: at 1029 entries a read whose blocks
            // are all waiting adds nothing and is still accepted.
            if (int(fresh.size()) > std::max(0, 1024 - int(model.size()))) {
                ++refusals;
                const std::pair<int, int> owner(var.ownerKind, var.ownerId);
                // An owner on another node is refused without being listed, and a local owner is
                // listed once however often it is refused.
                if (var.nodeId == info.localNode &&
                    std::find(refusedOwners.begin(), refusedOwners.end(), owner) ==
                        refusedOwners.end())
                    refusedOwners.push_back(owner);
            } else {
                model.insert(model.end(), fresh.begin(), fresh.end());
            }
        }
        ASSERT_EQ(AddListOnceReadVar(&var, mode), int(model.size()));
        ASSERT_EQ(modelOf(PLC_driver.onceList), model);
        ASSERT_EQ(var.address, expectedRecord.address);
        ASSERT_EQ(var.count, expectedRecord.count);
        ASSERT_EQ(var.station, expectedRecord.station);
        std::vector<std::pair<int, int>> told;
        for (const QPair<int, int> &o : qAsConst(PLC_driver.refusedOnceOwners))
            told.emplace_back(o.first, o.second);
        // The order is compared too: owners stand in the order of their first refusal.
        ASSERT_EQ(told, refusedOwners);
    }
    // Makes sure the random calls reached both the refusal and the duplicate rule; otherwise the
    // comparisons above would prove little about them.
    EXPECT_GT(refusals, 0);
    EXPECT_GT(deduplicated, 0);
}

} // namespace
