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
#include "core/driver_lock.h"
#include "core/tarvik.h"
#include "lists/area_limits.h"
#include "lists/block_sort.h"
#include "lists/blocks.h"
#include "lists/key_set.h"
#include "tarvik.h"
#include "tarvik_internal.h"

#include <QtCore/QVector>

namespace
{

constexpr int kAreaCount = 10;

// How many entries ahead the loops that visit requests in an order unrelated
// to their items' places in memory fetch the texts they will copy or free.
constexpr int kPrefetchAhead = 8;

void prefetchText(const QString &text)
{
    __builtin_prefetch(const_cast<QString &>(text).data_ptr());
}

RW_VAR requestTemplate(const COM_INFO &info)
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

// Each block goes to the list at once unless an equal range is already there.
// The request's station and area come from the item's 8-bit fields, and the
// area's size bounds its block counts, so StationRangeKey holds them whole.
class MultiStationBuild
{
  public:
    MultiStationBuild(qint64 blockSize, int expectedItems)
        : blockSize_(blockSize), seen_(expectedItems)
    {
    }

    void add(RW_VAR &request)
    {
        const lists::BlockRange range =
            lists::blockRange(request.areaType, request.address, request.count, blockSize_);
        lists::forEachBlock(
            range.start, range.length, blockSize_, range.step,
            [this, &request](int address, int count) {
                request.address = address;
                request.count = count;
                if (seen_.insert(lists::StationRangeKey::of(
                        quint8(request.station), quint8(request.areaType), address, count)))
                    appendToReadList(request);
            });
    }

  private:
    const qint64 blockSize_;
    lists::KeySet<lists::StationRangeKey> seen_;
};

// Blocks are gathered per area first; merge() orders and merges them into
// requests, appendRequests() puts those into readList. A block is held as its
// range and the item it came from; a request record is made only for each
// merged request.
class SingleStationBuild
{
  public:
    SingleStationBuild(qint64 blockSize, const RW_VAR &requestTemplate)
        : blockSize_(blockSize), request_(requestTemplate)
    {
    }

    // Makes room in each area list for one block per item of that area.
    void reserve(const QList<VAR_ITEM *> &items)
    {
        int perArea[kAreaCount] = {};
        for (const VAR_ITEM *item : items)
            if (item && item->areaType < kAreaCount)
                ++perArea[item->areaType];
        for (int area = 0; area < kAreaCount; ++area)
            areas_[area].reserve(perArea[area]);
    }

    void add(const VAR_ITEM &item, int address)
    {
        const int area = item.areaType;
        if (area >= kAreaCount)
            return;
        const qint64 size = lists::isBitArea(area) ? 8 * blockSize_ : blockSize_;
        QVector<Block> &blocks = areas_[area];
        lists::forEachBlock(address, lists::clipCount(area, item.count), size, size,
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
            if (lists::isBitArea(area))
                mergeBits(area, blocks);
            else
                mergeWords(area, blocks);
        }
    }

    // Appends the merged requests to readList. They come in address order,
    // their items in any order: the item records and their texts are fetched
    // a few requests ahead, so the copies rarely wait for memory.
    void appendRequests()
    {
        const int n = requests_.size();
        PLC_driver.readList.reserve(n);
        for (int k = 0; k < n; ++k) {
            if (k + 2 * kPrefetchAhead < n)
                __builtin_prefetch(requests_.at(k + 2 * kPrefetchAhead).range.item);
            if (k + kPrefetchAhead < n) {
                const VAR_ITEM &ahead = *requests_.at(k + kPrefetchAhead).range.item;
                prefetchText(ahead.label);
                prefetchText(ahead.addrText);
            }
            const Request &r = requests_.at(k);
            request_.label = r.range.item->label;
            request_.addrText = r.range.item->addrText;
            request_.areaType = r.area;
            request_.address = r.range.address;
            request_.count = r.range.count;
            appendToReadList(request_);
        }
    }

  private:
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
    RW_VAR request_; // the template, refilled for each request
    QVector<Block> areas_[kAreaCount];
    QVector<Request> requests_;
};

// Destroys the requests, a few at a time from the end, but keeps the list's
// own array until the list goes out of scope. Freeing a large block makes the
// allocator fold all its small free chunks together, which would send each
// new request's allocation down its slow path; freed alone, the old requests'
// memory is reused as it is. The texts a group of requests lets go of are
// fetched together before the group is destroyed.
void destroyEntries(QList<RW_VAR> &list)
{
    for (int k = list.size() - 1; k >= 0; --k) {
        if (k >= kPrefetchAhead) {
            const RW_VAR &ahead = list.at(k - kPrefetchAhead);
            prefetchText(ahead.label);
            prefetchText(ahead.addrText);
        }
        list.removeLast();
    }
}

// Builds readList from the items. The old requests, moved out to `previous`,
// are destroyed once the build's large tables exist and before the first
// request is appended: the allocator then hands their memory straight to the
// new requests.
void buildMultiStation(const QList<VAR_ITEM *> &items, const COM_INFO &info,
                       QList<RW_VAR> &previous)
{
    MultiStationBuild build(info.blockSize, items.size());
    PLC_driver.readList.reserve(items.size());
    destroyEntries(previous);
    RW_VAR request = requestTemplate(info);
    for (const VAR_ITEM *item : items) {
        if (!item)
            continue;
        const int address = StringAddressToInt(item->areaType, item->addrText);
        if (address < 0)
            continue;
        request.label = item->label;
        request.addrText = item->addrText;
        request.areaType = item->areaType;
        request.station = item->station;
        request.address = address;
        request.count = item->count;
        build.add(request);
    }
}

void buildSingleStation(const QList<VAR_ITEM *> &items, const COM_INFO &info,
                        QList<RW_VAR> &previous)
{
    RW_VAR request = requestTemplate(info);
    request.station = info.stationNo;
    SingleStationBuild build(info.blockSize, request);
    build.reserve(items);
    for (const VAR_ITEM *item : items) {
        if (!item)
            continue;
        const int address = StringAddressToInt(item->areaType, item->addrText);
        if (address >= 0)
            build.add(*item, address);
    }
    build.merge();
    destroyEntries(previous);
    build.appendRequests();
}

} // namespace

extern "C" int ReCreatReadVarList(QList<VAR_ITEM *> *items)
{
    Tarvik &driver = PLC_driver;
    COM_INFO *const info = driver.comInfo;
    if (!items || !info || insideHostCallback())
        return 0;

    // Declared before the lock, so whatever is left of the old list is freed
    // after the lock is released.
    QList<RW_VAR> previous;
    DriverLock lock(driver.listMutex);
    previous.swap(driver.readList);
    readListReplaced();
    if (items->isEmpty())
        return 0;

    driver.cyclePos = 0;
    info->cycleDone = 0;
    if (info->blockSize < 1)
        return 0;

    if (info->multiStation != 0)
        buildMultiStation(*items, *info, previous);
    else
        buildSingleStation(*items, *info, previous);
    return driver.readList.size();
}
