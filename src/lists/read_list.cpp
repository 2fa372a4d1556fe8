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
// The builds take no lock and know no instance: the caller hands them the
// items, its one reading of the settings and the list to write into.
#include "lists/read_list.h"

#include "areas/area_table.h"
#include "lists/address_digits.h"
#include "lists/block_sort.h"
#include "lists/blocks.h"
#include "lists/key_set.h"

#include <QtCore/QVector>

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

} // namespace

namespace read_list
{

RW_VAR requestTemplate(const BuildSettings &s)
{
    RW_VAR request;
    request.ownerKind = 0;
    request.ownerId = -1;
    request.rwFlag = 0;
    request.relayMode = s.relayMode;
    request.nodeId = s.localNode;
    request.result = 0;
    request.aux1 = 0;
    request.aux2 = 0;
    return request;
}

void buildMultiStation(const QList<VAR_ITEM *> &items, const BuildSettings &info,
                       QList<RW_VAR> &out)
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

void buildSingleStation(const QList<VAR_ITEM *> &items, const BuildSettings &info,
                        QList<RW_VAR> &out)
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

} // namespace read_list
