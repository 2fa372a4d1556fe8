// The merged multi-station read list: the build and its coverage.
//
// A variable is cut into blocks exactly as the plain multi-station build
// cuts it (lists::blockRange, lists::forEachBlock): a bit variable's blocks
// start on a byte and count bytes, so in a bit area the merging works in
// bytes, and a bit request never needs the one-byte allowance of the
// single-station bit lists. Each station's blocks of one area are ordered
// by address and merged by the single-station rule for words:
//
//   - a block that lies inside the current request changes nothing;
//   - otherwise, when the request from its start to the block's end spans
//     at most the limit, the request grows to the block's end (a gap before
//     the block is read too);
//   - otherwise the block opens a new request.
//
// The limit is the block size, and never more than one frame carries: 127
// words or 255 bytes in a link frame, 65,535 units in a relay frame. A link
// frame reaches an area only up to a fixed controller byte
// (areas::linkLast). A block that ends within that reach is never merged
// with one that ends beyond it: such a request would straddle the reach
// and be refused by the controller in link mode, taking the good block
// with it. Blocks beyond the reach merge among themselves; only relay
// frames carry them (link mode finds them unbuildable, merged or not).
#include "lists/merged_list.h"

#include "areas/area_table.h"
#include "lists/address_digits.h"
#include "lists/blocks.h"
#include "lists/request_key.h"

#include <algorithm>

namespace
{

// The cell of an area that a link frame reaches last: a word, or a byte of
// a bit area; -1 for an area outside 0..9, which no link frame reads.
int lastLinkCell(int areaType)
{
    const int last = areas::linkLast(areaType);
    if (last < 0)
        return -1;
    return areas::isBitArea(areaType) ? last / 8 : last;
}

// Cells one merged request may span: a link frame's count field is one
// byte of bytes, a relay frame's two bytes of units (areas/area_table.h).
qint64 mergeLimit(int areaType, bool beyondLink, qint64 blockSize)
{
    const qint64 frame = beyondLink                   ? qint64(areas::kMaxRelayCount)
                         : areas::isBitArea(areaType) ? qint64(areas::kMaxByteField)
                                                      : qint64(areas::kMaxByteField / 2);
    return qMin(blockSize, frame);
}

// One block of a variable, in cells. `order` sorts the blocks by station,
// area, reach (within before beyond) and first cell; `group` is all of it
// but the cell.
struct Cut {
    quint64 order;
    int count;
    const VAR_ITEM *item;

    quint64 group() const { return order >> 32; }
    int first() const { return int(order & 0xFFFFFFFFu); }
};

quint64 orderOf(int station, int areaType, bool beyondLink, int first)
{
    const quint64 group = quint64(station) << 9 | quint64(areaType) << 1 | (beyondLink ? 1 : 0);
    return group << 32 | quint32(first);
}

// The station's blocks of one area and reach, in ascending order, merged
// into requests appended to out.
class GroupMerge
{
  public:
    GroupMerge(const RW_VAR &requestTemplate, QList<RW_VAR> &out, merged_list::Coverage &coverage)
        : template_(requestTemplate), out_(out), coverage_(coverage)
    {
    }

    void run(const Cut *begin, const Cut *end, qint64 blockSize)
    {
        const VAR_ITEM &first = *begin->item;
        area_ = first.areaType;
        station_ = first.station;
        const qint64 limit = mergeLimit(area_, (begin->group() & 1) != 0, blockSize);
        open(*begin);
        for (const Cut *c = begin + 1; c != end; ++c) {
            const qint64 a = c->first();
            const qint64 n = c->count;
            const qint64 requestEnd = start_ + length_;
            if (a < requestEnd && a + n <= requestEnd) {
                cover(a, a + n);
                continue;
            }
            const qint64 merged = a + n - start_;
            if (merged <= limit) {
                length_ = merged;
                cover(a, a + n);
                continue;
            }
            close();
            open(*c);
        }
        close();
    }

  private:
    void open(const Cut &c)
    {
        start_ = c.first();
        length_ = c.count;
        opener_ = c.item;
        spans_.clear();
        cover(start_, start_ + length_);
    }

    // The blocks come by ascending first cell, so a span either joins the
    // last one or lies after it.
    void cover(qint64 first, qint64 end)
    {
        if (!spans_.isEmpty() && first <= spans_.last().end) {
            spans_.last().end = int(qMax<qint64>(spans_.last().end, end));
            return;
        }
        spans_.append({int(first), int(end)});
    }

    void close()
    {
        out_.append(template_);
        RW_VAR &r = out_.last();
        r.label = opener_->label;
        r.addrText = opener_->addrText;
        r.areaType = area_;
        r.station = station_;
        r.address = int(areas::isBitArea(area_) ? 8 * start_ : start_);
        r.count = int(length_);
        coverage_.add(r, spans_);
    }

    const RW_VAR &template_;
    QList<RW_VAR> &out_;
    merged_list::Coverage &coverage_;
    int area_ = 0;
    int station_ = 0;
    qint64 start_ = 0;
    qint64 length_ = 0;
    const VAR_ITEM *opener_ = nullptr;
    QVector<merged_list::Span> spans_;
};

// The key of a request as the coverage files it: station and area as the
// 8-bit fields of a VAR_ITEM give them, the address, and a count of at most
// 16 bits (mergeLimit). False for a request no merged build makes.
bool keyOf(const RW_VAR &r, quint64 *key)
{
    if (r.station < 0 || r.station > 0xFF || r.areaType < 0 || r.areaType > 0xFF || r.count < 0 ||
        r.count > 0xFFFF)
        return false;
    *key =
        lists::StationRangeKey::of(quint8(r.station), quint8(r.areaType), r.address, r.count).bits;
    return true;
}

} // namespace

namespace merged_list
{

void Coverage::swap(Coverage &other)
{
    requests_.swap(other.requests_);
    spans_.swap(other.spans_);
    std::swap(generation, other.generation);
}

void Coverage::add(const RW_VAR &request, const QVector<Span> &spans)
{
    quint64 key;
    if (!keyOf(request, &key))
        return;
    requests_.insert(key, Range{spans_.size(), spans.size()});
    spans_ += spans;
}

const Span *Coverage::find(const RW_VAR &request, int *n) const
{
    *n = 0;
    quint64 key;
    if (!keyOf(request, &key))
        return nullptr;
    const auto it = requests_.constFind(key);
    if (it == requests_.constEnd())
        return nullptr;
    *n = it->n;
    return spans_.constData() + it->first;
}

void build(const QList<VAR_ITEM *> &items, qint64 blockSize, const RW_VAR &requestTemplate,
           QList<RW_VAR> &out, Coverage &coverage)
{
    out.clear();
    coverage.clear();
    QVector<Cut> cuts;
    cuts.reserve(items.size());
    for (const VAR_ITEM *item : items) {
        if (!item)
            continue;
        const int address = lists::addressOf(item->areaType, item->addrText);
        if (address < 0)
            continue;
        const bool bits = areas::isBitArea(item->areaType);
        const int last = lastLinkCell(item->areaType);
        const lists::BlockRange range =
            lists::blockRange(item->areaType, address, item->count, blockSize);
        lists::forEachBlock(
            range.start, range.length, blockSize, range.step,
            [&cuts, item, bits, last](int blockAddress, int count) {
                // Never negative: the address is not.
                const int first = bits ? blockAddress / 8 : blockAddress;
                const bool beyond = qint64(first) + count - 1 > last;
                cuts.append({orderOf(item->station, item->areaType, beyond, first), count, item});
            });
    }
    std::stable_sort(cuts.begin(), cuts.end(),
                     [](const Cut &a, const Cut &b) { return a.order < b.order; });
    GroupMerge merge(requestTemplate, out, coverage);
    const Cut *c = cuts.constData();
    const Cut *const end = c + cuts.size();
    while (c != end) {
        const Cut *groupEnd = c + 1;
        while (groupEnd != end && groupEnd->group() == c->group())
            ++groupEnd;
        merge.run(c, groupEnd, blockSize);
        c = groupEnd;
    }
}

} // namespace merged_list
