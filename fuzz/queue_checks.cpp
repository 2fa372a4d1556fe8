// What the queueing entry points may do to the queues: a write is appended
// or replaces a waiting write of the same range in place, a one-shot read is
// appended as blocks no larger than the block size and not waiting already,
// a read list built from screen variables holds requests of the settings'
// block size and station; everything else stays as it was.
#include "callback_checks.h"
#include "checked_call.h"

#include "core/instance/tarvik.h"

#include <algorithm>
#include <array>
#include <vector>

namespace fuzz
{

namespace
{

// Owner and range of a one-shot block.
using BlockKey = std::array<int, 6>;

BlockKey keyOf(const Entry &e)
{
    return {e.ownerKind, e.ownerId, e.station, e.areaType, e.address, e.count};
}

// Station, area, address and count of a request as one number, the four
// ints side by side with their sign bits flipped: equal keys are equal
// ranges, keys sort as the four ints do, and sorting numbers costs less
// than sorting arrays element by element.
using RangeKey = unsigned __int128;
constexpr quint32 kSignBit = 0x80000000u;

RangeKey rangeKey(int station, int areaType, int address, int count)
{
    const auto u = [](int v) { return RangeKey(quint32(v) ^ kSignBit); };
    return u(station) << 96 | u(areaType) << 64 | u(address) << 32 | u(count);
}

int rangeField(RangeKey key, int field) // 0 station .. 3 count
{
    return int(quint32(key >> (96 - 32 * field)) ^ kSignBit);
}

} // namespace

void Call::endWriteEnqueue(const QString &label, int mode)
{
    checkImage();
    checkFrames();
    const Snapshot after = snapshot(PLC_driver.writeList);
    FUZZ_CHECK(after.size() >= writes_.size(), "%s shrank the write queue", name_);
    if (mode == 1) {
        FUZZ_CHECK(after.size() == writes_.size() + 1 &&
                       sameEntries(after, 0, writes_, 0, writes_.size()) &&
                       after.last().label == label,
                   "%s mode 1 did not append exactly one write", name_);
    } else {
        // Waiting writes stay, or are replaced in place by the new write of
        // the same range; the head is never touched.
        for (int i = 0; i < writes_.size(); ++i) {
            const Entry &was = writes_.at(i);
            const Entry &now = after.at(i);
            if (now == was)
                continue;
            FUZZ_CHECK(i > 0, "%s changed the head of the write queue", name_);
            FUZZ_CHECK(now.label == label && now.sameRange(was),
                       "%s replaced write %d by one of another range", name_, i);
        }
        for (int i = writes_.size(); i < after.size(); ++i)
            FUZZ_CHECK(after.at(i).label == label, "%s appended a foreign write", name_);
        FUZZ_CHECK(after.size() <= qMax(writes_.size(), kQueueLimit),
                   "%s grew the write queue to %d", name_, after.size());
    }
    FUZZ_CHECK(snapshot(PLC_driver.onceList) == onces_, "%s changed the one-shot queue", name_);
    FUZZ_CHECK(snapshot(PLC_driver.readList) == reads_, "%s changed the read list", name_);
    FUZZ_CHECK(PLC_driver.sendQueue.size() == sendQueueSize_, "%s changed sendQueue", name_);
    FUZZ_CHECK(callbacks().isEmpty(), "%s made a callback", name_);
}

void Call::endOnceEnqueue(int mode, const RW_VAR &request, int blockSize)
{
    const int ownerKind = request.ownerKind;
    const int ownerId = request.ownerId;
    checkImage();
    checkFrames();
    const Snapshot after = snapshot(PLC_driver.onceList);
    FUZZ_CHECK(after.size() >= onces_.size() && sameEntries(after, 0, onces_, 0, onces_.size()),
               "%s changed waiting one-shot reads", name_);
    if (mode == 1) {
        FUZZ_CHECK(after.size() == onces_.size() + 1, "%s mode 1 did not append one read", name_);
    } else {
        FUZZ_CHECK(after.size() <= qMax(onces_.size(), kQueueLimit),
                   "%s grew the one-shot queue to %d", name_, after.size());
        // Owner and range of every entry waiting before the call and of every
        // new block, sorted, to find a block queued twice (the buffers are
        // kept from call to call).
        static std::vector<BlockKey> waiting, added;
        waiting.clear();
        added.clear();
        if (after.size() > onces_.size())
            for (const Entry &e : qAsConst(onces_))
                waiting.push_back(keyOf(e));
        for (int i = onces_.size(); i < after.size(); ++i) {
            const Entry &e = after.at(i);
            FUZZ_CHECK(e.ownerKind == ownerKind && e.ownerId == ownerId,
                       "%s queued a block of another owner", name_);
            FUZZ_CHECK(blockSize < 1 || (e.count >= 0 && e.count <= blockSize),
                       "%s queued a block of %d with block size %d", name_, e.count, blockSize);
            FUZZ_CHECK(e.areaType < 0 || e.areaType > 6 || e.address % 8 == 0,
                       "%s queued a bit block at bit %d", name_, e.address);
            added.push_back(keyOf(e));
        }
        // Not already waiting, neither before the call nor from this call.
        std::sort(waiting.begin(), waiting.end());
        std::sort(added.begin(), added.end());
        FUZZ_CHECK(std::adjacent_find(added.begin(), added.end()) == added.end(),
                   "%s queued a block twice", name_);
        for (const BlockKey &k : added)
            FUZZ_CHECK(!std::binary_search(waiting.begin(), waiting.end(), k),
                       "%s queued a block twice", name_);
        checkOnceWhole(request, after, blockSize);
    }
    FUZZ_CHECK(snapshot(PLC_driver.writeList) == writes_, "%s changed the write queue", name_);
    FUZZ_CHECK(snapshot(PLC_driver.readList) == reads_, "%s changed the read list", name_);
    FUZZ_CHECK(callbacks().isEmpty(), "%s made a callback", name_);
}

// A one-shot read is queued whole or not at all: every block it is cut into
// that is not waiting already when they fit in the queue, none when they do
// not.
void Call::checkOnceWhole(const RW_VAR &request, const Snapshot &after, int blockSize)
{
    const int added = after.size() - onces_.size();
    const qint64 parsed = expectedAddress(request.areaType, request.addrText);
    if (parsed < 0) {
        FUZZ_CHECK(added == 0, "%s queued a read of an address text it cannot read", name_);
        return;
    }
    const bool known = request.areaType >= 0 && request.areaType <= 9;
    const int station = multiStation_ ? request.station : settings().stationNo;
    Entry block{QString(), request.ownerKind, request.ownerId, 0, 0, request.areaType, 0, station,
                0,         QByteArray()};
    static std::vector<BlockKey> waiting; // kept from call to call
    waiting.clear();
    for (const Entry &e : qAsConst(onces_))
        waiting.push_back(keyOf(e));
    std::sort(waiting.begin(), waiting.end());
    const QVector<QPair<int, int>> blocks =
        onceBlocks(request.areaType, known ? parsed : request.address, request.count, blockSize);
    static std::vector<BlockKey> needed; // kept from call to call
    needed.clear();
    for (const QPair<int, int> &b : blocks) {
        block.address = b.first;
        block.count = b.second;
        if (!std::binary_search(waiting.begin(), waiting.end(), keyOf(block)))
            needed.push_back(keyOf(block));
    }
    const int neededCount = int(needed.size());
    if (added > 0) {
        bool same = added == neededCount;
        for (int i = 0; same && i < added; ++i)
            same = keyOf(after.at(onces_.size() + i)) == needed.at(i);
        FUZZ_CHECK(same, "%s queued %d blocks of a one-shot read cut into %d, %d not waiting yet",
                   name_, added, blocks.size(), neededCount);
    }
    // Nothing left to queue is never refused, even in a queue that unchecked
    // appends have taken past the limit.
    if (neededCount == 0 || onces_.size() + neededCount <= kQueueLimit) {
        FUZZ_CHECK(added == neededCount,
                   "%s queued %d of the %d blocks not waiting yet of a one-shot read that fits",
                   name_, added, neededCount);
    } else {
        // Refused: nothing queued; a local owner is told at the next
        // ComCommunication that finds no exchange under way.
        FUZZ_CHECK(added == 0, "%s queued part of a one-shot read that does not fit", name_);
        trace("   refused: owner (%d, %d), %d blocks not waiting yet", request.ownerKind,
              request.ownerId, neededCount);
        if (request.nodeId == localNode_)
            noteOnceOwed(request.ownerKind, request.ownerId);
        else
            noteOnceRefused(request.ownerKind, request.ownerId);
    }
}

void Call::endReadListAppend()
{
    checkImage();
    checkFrames();
    const Snapshot reads = snapshot(PLC_driver.readList);
    FUZZ_CHECK(reads.size() == reads_.size() + 1 && sameEntries(reads, 0, reads_, 0, reads_.size()),
               "%s did not append one request to the read list", name_);
    FUZZ_CHECK(snapshot(PLC_driver.writeList) == writes_, "%s changed the write queue", name_);
    FUZZ_CHECK(snapshot(PLC_driver.onceList) == onces_, "%s changed the one-shot queue", name_);
}

void Call::endReadListBuild(int result)
{
    checkImage();
    checkFrames();
    const QList<RW_VAR> &list = PLC_driver.readList;
    snapshot(list); // the rebuilt list is the next call's starting point
    FUZZ_CHECK(result == list.size(), "%s returned %d for %d requests", name_, result, list.size());
    const int b = settings().blockSize;
    static std::vector<RangeKey> ranges; // kept from call to call
    ranges.clear();
    for (const RW_VAR &r : list) {
        const bool bits = r.areaType >= 0 && r.areaType <= 6;
        FUZZ_CHECK(r.rwFlag == 0 && r.ownerId == -1 && r.ownerKind == 0, "read list entry fields");
        FUZZ_CHECK(r.count >= 0, "read list entry of count %d", r.count);
        if (bits)
            FUZZ_CHECK(r.address % 8 == 0 && r.count <= qint64(b) + 1,
                       "bit request at %d of %d bytes, block size %d", r.address, r.count, b);
        else
            FUZZ_CHECK(r.count <= b, "request of %d words, block size %d", r.count, b);
        if (!multiStation_) {
            FUZZ_CHECK(r.areaType >= 0 && r.areaType <= 9, "request of area %d", r.areaType);
            FUZZ_CHECK(r.station == settings().stationNo, "request of station %d", r.station);
        } else {
            ranges.push_back(rangeKey(r.station, r.areaType, r.address, r.count));
        }
    }
    std::sort(ranges.begin(), ranges.end());
    const auto twice = std::adjacent_find(ranges.begin(), ranges.end());
    FUZZ_CHECK(twice == ranges.end(), "request %d/%d/%d/%d twice in the read list",
               rangeField(*twice, 0), rangeField(*twice, 1), rangeField(*twice, 2),
               rangeField(*twice, 3));
    FUZZ_CHECK(snapshot(PLC_driver.writeList) == writes_, "%s changed the write queue", name_);
    FUZZ_CHECK(snapshot(PLC_driver.onceList) == onces_, "%s changed the one-shot queue", name_);
    FUZZ_CHECK(callbacks().isEmpty(), "%s made a callback", name_);
}

} // namespace fuzz
