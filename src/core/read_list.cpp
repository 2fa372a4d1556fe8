// The cyclic read list: the host's screen variables turned into block reads.
//
// Single-station mode cuts every variable into blocks, gathers the blocks by
// area, orders them by address and merges neighbouring, overlapping or
// nearby ones as long as a request stays within the block size. Bit requests
// start on a byte and count bytes; word requests count words.
//
// Multi-station mode cuts each variable into blocks in the host's order and
// adds a block only when the list does not yet hold one with the same
// station, area, address and count.
//
// A rebuild builds its list without listMutex and only swaps it in under the
// lock (swapInReadList), so the exchange thread and the screens wait for a
// swap, never for a build. The old list leaves the lock whole; its records
// are kept for the next build to write into (read_list::SpareRecords).
#include "core/read_list.h"

#include "areas/area_table.h"
#include "core/instance/driver_lock.h"
#include "core/instance/entry_work.h"
#include "core/instance/settings.h"
#include "core/instance/tarvik.h"
#include "core/merged_list.h"
#include "lists/address_digits.h"
#include "lists/block_sort.h"
#include "lists/blocks.h"
#include "lists/key_set.h"
#include "tarvik.h"
#include "tarvik_internal.h"

#include <QtCore/QVector>

#include <atomic>

namespace
{

constexpr int kAreaCount = areas::kAreaTypes;

// How many entries ahead the loops that visit requests in an order unrelated
// to their items' places in memory fetch the texts they will copy or free.
constexpr int kPrefetchAhead = 8;

void prefetchText(const QString &text)
{
    __builtin_prefetch(const_cast<QString &>(text).data_ptr());
}

RW_VAR requestTemplate(const Settings &info)
{
    RW_VAR request;
    request.ownerKind = 0;
    request.ownerId = -1;
    request.rwFlag = 0;
    request.relayMode = info.relayMode;
    request.nodeId = info.localNode;
    request.result = 0;
    request.aux1 = 0;
    request.aux2 = 0;
    return request;
}

// Writes a build's requests into a list in order, reusing the records the
// list already holds and appending once they run out; finish() frees the
// records left over. Each request is the template with the item's texts;
// nothing of a record's former request survives. Over an empty list this is
// a plain sequence of appends.
class RequestWriter
{
  public:
    RequestWriter(QList<RW_VAR> &list, const RW_VAR &requestTemplate)
        : list_(list), template_(requestTemplate)
    {
    }

    RW_VAR &next(const QString &label, const QString &addrText)
    {
        if (used_ == list_.size()) {
            list_.append(template_);
            RW_VAR &request = list_[used_++];
            request.label = label;
            request.addrText = addrText;
            return request;
        }
        RW_VAR &request = list_[used_++];
        // The texts are set aside while the template is copied in: a record
        // rebuilt for the same item already shares its texts, and keeping
        // them spares two atomic reference count changes per text.
        QString oldLabel;
        QString oldAddrText;
        oldLabel.swap(request.label);
        oldAddrText.swap(request.addrText);
        request = template_;
        request.label.swap(oldLabel);
        request.addrText.swap(oldAddrText);
        shareText(request.label, label);
        shareText(request.addrText, addrText);
        return request;
    }

    void finish()
    {
        if (used_ < list_.size())
            list_.erase(list_.begin() + used_, list_.end());
    }

  private:
    static void shareText(QString &to, const QString &from)
    {
        if (!to.isSharedWith(from))
            to = from;
    }

    QList<RW_VAR> &list_;
    const RW_VAR template_;
    int used_ = 0;
};

// Each block goes to the list at once unless an equal range is already there.
// The request's station and area come from the item's 8-bit fields, and the
// area's size bounds its block counts, so StationRangeKey holds them whole.
class MultiStationBuild
{
  public:
    MultiStationBuild(qint64 blockSize, int expectedBlocks, RequestWriter &out)
        : blockSize_(blockSize), seen_(expectedBlocks), out_(out)
    {
    }

    void add(const VAR_ITEM &item, int address)
    {
        const lists::BlockRange range =
            lists::blockRange(item.areaType, address, item.count, blockSize_);
        lists::forEachBlock(range.start, range.length, blockSize_, range.step,
                            [this, &item](int blockAddress, int count) {
                                if (seen_.insert(lists::StationRangeKey::of(
                                        item.station, item.areaType, blockAddress, count)))
                                    append(item, blockAddress, count);
                            });
    }

  private:
    void append(const VAR_ITEM &item, int address, int count)
    {
        RW_VAR &request = out_.next(item.label, item.addrText);
        request.areaType = item.areaType;
        request.station = item.station;
        request.address = address;
        request.count = count;
    }

    const qint64 blockSize_;
    lists::KeySet<lists::StationRangeKey> seen_;
    RequestWriter &out_;
};

// A single-station build reserves room for at most this many blocks in a
// list; a list asking for more grows as it is filled.
constexpr qint64 kMaxReservedBlocks = qint64(1) << 20;

// Blocks are gathered per area first; merge() orders and merges them into
// requests, appendRequests() puts those into readList. A block is held as its
// range and the item it came from; a request record is made only for each
// merged request.
class SingleStationBuild
{
  public:
    explicit SingleStationBuild(qint64 blockSize) : blockSize_(blockSize) {}

    // Makes room in each area list for the blocks its items are cut into, so
    // that an item of many blocks does not make the list grow while it is
    // filled.
    void reserve(const QList<VAR_ITEM *> &items)
    {
        qint64 perArea[kAreaCount] = {};
        for (const VAR_ITEM *item : items) {
            if (!item || item->areaType >= kAreaCount)
                continue;
            const qint64 count = areas::clipCount(item->areaType, item->count);
            if (count <= 0)
                continue;
            const qint64 size = blockSizeOf(item->areaType);
            perArea[item->areaType] += count / size + (count % size != 0 ? 1 : 0);
        }
        for (int area = 0; area < kAreaCount; ++area)
            areas_[area].reserve(int(qMin(perArea[area], kMaxReservedBlocks)));
    }

    void add(const VAR_ITEM &item, int address)
    {
        const int area = item.areaType;
        if (area >= kAreaCount)
            return;
        const qint64 size = blockSizeOf(area);
        QVector<Block> &blocks = areas_[area];
        lists::forEachBlock(address, areas::clipCount(area, item.count), size, size,
                            [&blocks, &item](int blockAddress, int count) {
                                blocks.append({blockAddress, count, &item});
                            });
    }

    // Orders and merges the blocks of every area into requests.
    void merge()
    {
        for (int area = 0; area < kAreaCount; ++area) {
            QVector<Block> &blocks = areas_[area];
            if (blocks.isEmpty())
                continue;
            // Ascending address; blocks with equal addresses keep the order
            // in which they were cut, as Bubble_Sort leaves them. Addresses
            // here are never negative.
            lists::stableSortByKey(blocks, [](const Block &b) { return b.address; });
            if (areas::isBitArea(area))
                mergeBits(area, blocks);
            else
                mergeWords(area, blocks);
        }
    }

    // Writes the merged requests to out. They come in address order, their
    // items in any order: the item records and their texts are fetched a few
    // requests ahead, so the copies rarely wait for memory.
    void writeRequests(RequestWriter &out)
    {
        const int n = requests_.size();
        for (int k = 0; k < n; ++k) {
            if (k + 2 * kPrefetchAhead < n)
                __builtin_prefetch(requests_.at(k + 2 * kPrefetchAhead).range.item);
            if (k + kPrefetchAhead < n) {
                const VAR_ITEM &ahead = *requests_.at(k + kPrefetchAhead).range.item;
                prefetchText(ahead.label);
                prefetchText(ahead.addrText);
            }
            const Request &r = requests_.at(k);
            RW_VAR &request = out.next(r.range.item->label, r.range.item->addrText);
            request.areaType = r.area;
            request.address = r.range.address;
            request.count = r.range.count;
        }
    }

  private:
    // Units of a block before merging: bits for bit areas, words otherwise.
    qint64 blockSizeOf(int area) const
    {
        return areas::isBitArea(area) ? 8 * blockSize_ : blockSize_;
    }

    // A block of an area list, and later a merged request: its range and the
    // item whose label and address text it carries.
    struct Block {
        int address;
        int count;
        const VAR_ITEM *item;
    };

    struct Request {
        Block range;
        int area;
    };

    void open(int area, const Block &block, qint64 address, qint64 count)
    {
        requests_.append({{int(address), int(count), block.item}, area});
    }

    void mergeWords(int area, const QVector<Block> &blocks)
    {
        qint64 start = 0;
        qint64 length = 0;
        bool opened = false;
        for (const Block &block : blocks) {
            const qint64 a = block.address;
            const qint64 c = block.count;
            if (opened) {
                const qint64 end = start + length;
                if (a < end && a + c <= end)
                    continue;
                const qint64 merged = a + c - start;
                if (merged <= blockSize_) {
                    requests_.last().range.count = int(merged);
                    length = merged;
                    continue;
                }
            }
            open(area, block, a, c);
            start = a;
            length = c;
            opened = true;
        }
    }

    // The first request of a list counts exactly the bytes its bits touch;
    // requests opened or grown later count (offset + bits) / 8 + 1 bytes, one
    // more than needed when the bits end on a byte boundary.
    void mergeBits(int area, const QVector<Block> &blocks)
    {
        qint64 start = 0; // bit number of the current request's first byte
        qint64 bytes = 0;
        bool opened = false;
        for (const Block &block : blocks) {
            const qint64 a = block.address;
            const qint64 c = block.count;
            const qint64 offset = a % 8;
            qint64 newBytes;
            if (opened) {
                const qint64 end = start + 8 * bytes;
                if (a < end && a + c <= end)
                    continue;
                const qint64 merged = a + c - start;
                if (merged <= 8 * blockSize_) {
                    bytes = merged / 8 + 1;
                    requests_.last().range.count = int(bytes);
                    continue;
                }
                newBytes = (offset + c) / 8 + 1;
            } else {
                newBytes = (offset + c) / 8 + ((offset + c) % 8 != 0 ? 1 : 0);
            }
            open(area, block, a - offset, newBytes);
            start = a - offset;
            bytes = newBytes;
            opened = true;
        }
    }

    const qint64 blockSize_;
    QVector<Block> areas_[kAreaCount];
    QVector<Request> requests_;
};

// The duplicate test of a multi-station build is sized for this many blocks
// at most: a list asking for the same ranges many times over must not make
// it reserve room for every repetition. A build with more distinct blocks
// grows its set as it goes.
constexpr qint64 kMaxPresizedBlocks = qint64(1) << 18;

// The blocks a multi-station build may add, at most kMaxPresizedBlocks: each
// item's range cut into blocks, a bit range taken at its longest (its first
// bit the last of a byte), whether or not the item's address is valid.
int multiStationBlockBound(const QList<VAR_ITEM *> &items, qint64 blockSize)
{
    qint64 bound = 0;
    for (const VAR_ITEM *item : items) {
        if (!item)
            continue;
        const qint64 length = lists::blockRange(item->areaType, 7, item->count, blockSize).length;
        bound += length / blockSize + (length % blockSize != 0 ? 1 : 0);
        if (bound >= kMaxPresizedBlocks)
            return int(kMaxPresizedBlocks);
    }
    return int(bound);
}

void buildMultiStation(const QList<VAR_ITEM *> &items, const Settings &info, QList<RW_VAR> &out)
{
    // The list itself is not sized for the bound: it keeps its room after
    // the build, and a list of repeated ranges would keep far too much.
    out.reserve(items.size());
    RequestWriter writer(out, requestTemplate(info));
    MultiStationBuild build(info.blockSize, multiStationBlockBound(items, info.blockSize), writer);
    for (const VAR_ITEM *item : items) {
        if (!item)
            continue;
        const int address = lists::addressOf(item->areaType, item->addrText);
        if (address >= 0)
            build.add(*item, address);
    }
    writer.finish();
}

void buildSingleStation(const QList<VAR_ITEM *> &items, const Settings &info, QList<RW_VAR> &out)
{
    SingleStationBuild build(info.blockSize);
    build.reserve(items);
    for (const VAR_ITEM *item : items) {
        if (!item)
            continue;
        const int address = lists::addressOf(item->areaType, item->addrText);
        if (address >= 0)
            build.add(*item, address);
    }
    build.merge();
    RW_VAR request = requestTemplate(info);
    request.station = info.stationNo;
    RequestWriter writer(out, request);
    build.writeRequests(writer);
    writer.finish();
}

// Puts the built list in place of readList as one step, under listMutex, and
// leaves the old list in `built` for the caller to free after the lock is
// released. A rebuild with items restarts the read cycle. Returns the size of
// the list this call built.
//
// Rebuilds may run at the same time on several threads. Each call takes a
// number as it begins (Tarvik::rebuildsBegun); the list of the call that
// began last is the one that stays. A call overtaken by a later one that has
// already swapped its list in (Tarvik::listedRebuild) is dropped at its
// swap, as if it had run just before that later call.
int swapInReadList(Tarvik &driver, QList<RW_VAR> &built, merged_list::Coverage &coverage,
                   quint64 rebuild, bool restartCycle, COM_INFO &info)
{
    const int size = built.size();
    set_aside::Store setAside; // the old list's entries set aside, freed after the lock
    DriverLock lock(driver.listMutex);
    if (rebuild > driver.listedRebuild) {
        driver.listedRebuild = rebuild;
        driver.readList.swap(built);
        setAside.swap(driver.readAside);
        readListReplaced(driver);
        merged_list::install(driver, coverage);
    }
    if (restartCycle) {
        driver.cyclePos = 0;
        info.cycleDone = 0;
    }
    return size;
}

} // namespace

namespace entry
{

int rebuildReadList(Tarvik &driver, const QList<VAR_ITEM *> *items)
{
    COM_INFO *const info = driver.comInfo;
    if (!items || !info || insideHostCallback())
        return 0;
    const quint64 rebuild = driver.rebuildsBegun.fetch_add(1, std::memory_order_relaxed) + 1;

    // Built here without any lock, in the records the last rebuild kept;
    // after the swap it holds the old list, whose records are kept in turn.
    // Whatever it holds then is freed as it goes out of scope, after the lock
    // is released.
    QList<RW_VAR> list;
    // What a merged list's requests cover; the old one's after the swap.
    merged_list::Coverage coverage;
    // The list is built on one reading of the settings: a block size read
    // again after the check could be 0 by then.
    const Settings s = readSettings(*info);
    const bool build = !items->isEmpty() && s.blockSize >= 1;
    if (build) {
        driver.kept.readRecords.takeInto(list);
        if (s.multi() && merged_list::wanted(driver))
            merged_list::build(*items, s, requestTemplate(s), list, coverage);
        else if (s.multi())
            buildMultiStation(*items, s, list);
        else
            buildSingleStation(*items, s, list);
    }
    const int size = swapInReadList(driver, list, coverage, rebuild, !items->isEmpty(), *info);
    driver.kept.readRecords.keep(list);
    return size;
}

} // namespace entry

extern "C" int ReCreatReadVarList(QList<VAR_ITEM *> *items)
{
    return entry::rebuildReadList(PLC_driver, items);
}
