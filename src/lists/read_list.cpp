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
#include "lists/blocks.h"
#include "lists/request_key.h"
#include "tarvik.h"
#include "tarvik_internal.h"

#include <QtCore/QSet>

namespace
{

constexpr int kAreaCount = 10;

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
class MultiStationBuild
{
  public:
    MultiStationBuild(qint64 blockSize, int expectedItems) : blockSize_(blockSize)
    {
        seen_.reserve(expectedItems);
    }

    void add(RW_VAR &request)
    {
        const lists::BlockRange range =
            lists::blockRange(request.areaType, request.address, request.count, blockSize_);
        lists::forEachBlock(range.start, range.length, blockSize_, range.step,
                            [this, &request](int address, int count) {
                                request.address = address;
                                request.count = count;
                                const lists::RangeKey key = lists::RangeKey::of(request);
                                if (seen_.contains(key))
                                    return;
                                seen_.insert(key);
                                appendToReadList(request);
                            });
    }

  private:
    const qint64 blockSize_;
    QSet<lists::RangeKey> seen_;
};

// Blocks are gathered per area first; finish() orders and merges them.
class SingleStationBuild
{
  public:
    explicit SingleStationBuild(qint64 blockSize) : blockSize_(blockSize) {}

    void add(RW_VAR &request)
    {
        const int area = request.areaType;
        if (area < 0 || area >= kAreaCount)
            return;
        const qint64 size = lists::isBitArea(area) ? 8 * blockSize_ : blockSize_;
        QList<RW_VAR> &blocks = areas_[area];
        lists::forEachBlock(request.address, lists::clipCount(area, request.count), size, size,
                            [&request, &blocks](int address, int count) {
                                request.address = address;
                                request.count = count;
                                blocks.append(request);
                            });
    }

    void finish()
    {
        for (int area = 0; area < kAreaCount; ++area) {
            QList<RW_VAR> &blocks = areas_[area];
            if (blocks.isEmpty())
                continue;
            Bubble_Sort(&blocks);
            if (lists::isBitArea(area))
                mergeBits(blocks);
            else
                mergeWords(blocks);
        }
    }

  private:
    static RW_VAR &lastRequest() { return PLC_driver.readList.last(); }

    void mergeWords(const QList<RW_VAR> &blocks) const
    {
        qint64 start = 0;
        qint64 length = 0;
        bool open = false;
        for (const RW_VAR &block : blocks) {
            const qint64 a = block.address;
            const qint64 c = block.count;
            if (open) {
                const qint64 end = start + length;
                if (a < end && a + c <= end)
                    continue;
                const qint64 merged = a + c - start;
                if (merged <= blockSize_) {
                    lastRequest().count = int(merged);
                    length = merged;
                    continue;
                }
            }
            appendToReadList(block);
            start = a;
            length = c;
            open = true;
        }
    }

    void mergeBits(const QList<RW_VAR> &blocks) const
    {
        qint64 start = 0; // bit number of the current request's first byte
        qint64 bytes = 0;
        bool open = false;
        for (const RW_VAR &block : blocks) {
            const qint64 a = block.address;
            const qint64 c = block.count;
            const qint64 offset = a % 8;
            qint64 newBytes;
            if (open) {
                const qint64 end = start + 8 * bytes;
                if (a < end && a + c <= end)
                    continue;
                const qint64 merged = a + c - start;
                if (merged <= 8 * blockSize_) {
                    bytes = merged / 8 + 1;
                    lastRequest().count = int(bytes);
                    continue;
                }
                newBytes = (offset + c) / 8 + 1;
            } else {
                newBytes = (offset + c) / 8 + ((offset + c) % 8 != 0 ? 1 : 0);
            }
            RW_VAR request = block;
            request.address = int(a - offset);
            request.count = int(newBytes);
            appendToReadList(request);
            start = request.address;
            bytes = newBytes;
            open = true;
        }
    }

    const qint64 blockSize_;
    QList<RW_VAR> areas_[kAreaCount];
};

} // namespace

extern "C" int ReCreatReadVarList(QList<VAR_ITEM *> *items)
{
    Tarvik &driver = PLC_driver;
    COM_INFO *const info = driver.comInfo;
    if (!items || !info)
        return 0;

    DriverLock lock(driver.listMutex);
    driver.readList.clear();
    if (items->isEmpty())
        return 0;

    driver.cyclePos = 0;
    info->cycleDone = 0;

    const qint64 blockSize = info->blockSize;
    if (blockSize < 1)
        return 0;

    RW_VAR request = requestTemplate(*info);
    const bool multiStation = info->multiStation != 0;
    MultiStationBuild multi(blockSize, multiStation ? items->size() : 0);
    SingleStationBuild single(blockSize);

    for (const VAR_ITEM *item : qAsConst(*items)) {
        if (!item)
            continue;
        const int address = StringAddressToInt(item->areaType, item->addrText);
        if (address < 0)
            continue;
        request.label = item->label;
        request.addrText = item->addrText;
        request.areaType = item->areaType;
        request.address = address;
        request.count = item->count;
        if (multiStation) {
            request.station = item->station;
            multi.add(request);
        } else {
            request.station = info->stationNo;
            single.add(request);
        }
    }
    if (!multiStation)
        single.finish();

    return driver.readList.size();
}
