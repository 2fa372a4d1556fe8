#include "queue_snapshot.h"

#include "check_report.h"

#include "core/instance/tarvik.h"
#include "lists/read_ring.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace fuzz
{

namespace
{

// Texts and values the copy still shares with the driver's record are
// equal without comparing their characters.
bool sameText(const QString &a, const QString &b)
{
    return a.constData() == b.constData() ? a.size() == b.size() : a == b;
}

bool sameBytes(const QByteArray &a, const QByteArray &b)
{
    return a.constData() == b.constData() ? a.size() == b.size() : a == b;
}

bool matches(const Entry &e, const RW_VAR &v)
{
    return e.address == v.address && e.count == v.count && e.areaType == v.areaType &&
           e.station == v.station && e.ownerKind == v.ownerKind && e.ownerId == v.ownerId &&
           e.rwFlag == v.rwFlag && e.nodeId == v.nodeId && sameText(e.label, v.label) &&
           sameBytes(e.data, v.data);
}

// The entries of the input's snapshots, each stored once and never changed,
// in blocks that stay where they are while more are stored (references to
// entries stay valid). Snapshots alive are counted, so that the store is
// emptied of entries no snapshot holds any more only when the copies below
// are the only ones left.
class EntryStore
{
  public:
    const Entry &operator[](int id) const { return blocks_[size_t(id) >> kShift][id & kMask]; }
    Entry &operator[](int id) { return blocks_[size_t(id) >> kShift][id & kMask]; }
    int size() const { return size_; }
    int add(Entry &&e)
    {
        if ((size_ & kMask) == 0 && size_t(size_) >> kShift == blocks_.size())
            blocks_.emplace_back(new Entry[kMask + 1]);
        (*this)[size_] = std::move(e);
        return size_++;
    }
    // Lets go of the entries' texts and values (the driver's, which an input
    // frees by its end) but keeps the blocks for the next input: most
    // inputs store a few entries, and a block costs an allocation of a
    // thousand entries.
    void clear()
    {
        for (int id = 0; id < size_; ++id)
            (*this)[id] = Entry();
        size_ = 0;
    }
    void swap(EntryStore &o)
    {
        blocks_.swap(o.blocks_);
        std::swap(size_, o.size_);
    }

  private:
    static constexpr int kShift = 10;
    static constexpr int kMask = (1 << kShift) - 1;
    std::vector<std::unique_ptr<Entry[]>> blocks_;
    int size_ = 0;
};

EntryStore entries;
int liveSnapshots = 0;

// The copies of the write and one-shot queues and of the read list.
// Rewriting a number in a copy that an earlier snapshot still shares
// detaches it first (numbers only), so the earlier snapshot keeps what it saw.
Snapshot writeCopy;
Snapshot onceCopy;
Snapshot readCopy;
constexpr int kCopies = 3;

} // namespace

struct SnapshotStore {
    static int store(const RW_VAR &v) { return entries.add(entryOf(v)); }

    static Snapshot take(const QList<RW_VAR> &list)
    {
        Snapshot s;
        s.ids_.reserve(list.size());
        for (const RW_VAR &v : list)
            s.ids_.append(store(v));
        return s;
    }

    static bool sameEntry(int a, int b) { return a == b || entries[a] == entries[b]; }

    static bool same(const Snapshot &a, int aFrom, const Snapshot &b, int bFrom, int n)
    {
        const int *x = a.ids_.constData() + aFrom;
        const int *y = b.ids_.constData() + bFrom;
        if (x == y)
            return true;
        for (int i = 0; i < n; ++i)
            if (!sameEntry(x[i], y[i]))
                return false;
        return true;
    }

    static int lastId(const Snapshot &s) { return s.ids_.last(); }
    static int firstId(const Snapshot &s) { return s.ids_.first(); }

    static void bringUpToDate(Snapshot &copy, const QList<RW_VAR> &list)
    {
        QVector<int> &ids = copy.ids_;
        const int n = list.size();
        auto at = [&ids](int i) -> const Entry & { return entries[ids.at(i)]; };
        // Entries gone from the front (an exchange ended, a purge): find the
        // shift that lines the rest up before comparing entry by entry.
        int shift = 0;
        if (n < ids.size() && n > 0) {
            const int most = ids.size() - n;
            while (shift <= most && !matches(at(shift), list.at(0)))
                ++shift;
            if (shift > most)
                shift = 0;
        }
        if (shift > 0)
            ids.remove(0, shift);
        // The read list's head moved to its end (a read exchange ended).
        if (n == ids.size() && n > 1 && !matches(at(0), list.at(0)) && matches(at(1), list.at(0)) &&
            matches(at(0), list.at(n - 1)))
            std::rotate(ids.begin(), ids.begin() + 1, ids.end());
        const int common = qMin(n, ids.size());
        auto v = list.cbegin();
        for (int i = 0; i < common; ++i, ++v)
            if (!matches(at(i), *v))
                ids[i] = store(*v);
        if (ids.size() > n)
            ids.resize(n);
        ids.reserve(n);
        for (int i = common; i < n; ++i, ++v)
            ids.append(store(*v));
    }

    // Keeps only the entries the copies hold, renumbered.
    static void compact()
    {
        EntryStore kept;
        std::vector<int> renumbered(size_t(entries.size()), -1);
        for (Snapshot *copy : {&writeCopy, &onceCopy, &readCopy}) {
            for (int &id : copy->ids_) {
                int &to = renumbered[size_t(id)];
                if (to < 0) {
                    to = kept.add(std::move(entries[id]));
                }
                id = to;
            }
        }
        entries.swap(kept);
    }

    static void compactWhenLarge()
    {
        if (liveSnapshots != kCopies || entries.size() < 4096)
            return;
        const int held = writeCopy.size() + onceCopy.size() + readCopy.size();
        if (entries.size() > 4 * held)
            compact();
    }

    static void forget()
    {
        FUZZ_CHECK(liveSnapshots == kCopies, "%d snapshots outlived the input",
                   liveSnapshots - kCopies);
        writeCopy.ids_ = QVector<int>();
        onceCopy.ids_ = QVector<int>();
        readCopy.ids_ = QVector<int>();
        entries.clear();
    }
};

namespace
{

Snapshot *copyOf(const QList<RW_VAR> &list)
{
    if (&list == &PLC_driver.writeList)
        return &writeCopy;
    if (&list == &PLC_driver.onceList)
        return &onceCopy;
    if (&list == &PLC_driver.readList)
        return &readCopy;
    return nullptr;
}

} // namespace

Snapshot::Snapshot()
{
    ++liveSnapshots;
}

Snapshot::Snapshot(const Snapshot &o) : ids_(o.ids_)
{
    ++liveSnapshots;
}

Snapshot::Snapshot(Snapshot &&o) noexcept : ids_(std::move(o.ids_))
{
    ++liveSnapshots;
}

Snapshot::~Snapshot()
{
    --liveSnapshots;
}

const Entry &Snapshot::entry(int id)
{
    return entries[id];
}

bool Snapshot::operator==(const Snapshot &o) const
{
    return size() == o.size() && SnapshotStore::same(*this, 0, o, 0, size());
}

Entry entryOf(const RW_VAR &v)
{
    return {v.label,    v.ownerKind, v.ownerId, v.rwFlag, v.nodeId,
            v.areaType, v.address,   v.station, v.count,  v.data};
}

bool describes(const RW_VAR &v, const Entry &e)
{
    return e.address == v.address && e.count == v.count && e.areaType == v.areaType &&
           e.station == v.station && e.ownerKind == v.ownerKind && e.ownerId == v.ownerId &&
           e.rwFlag == v.rwFlag && e.nodeId == v.nodeId && e.label == v.label;
}

Snapshot snapshot(const QList<RW_VAR> &list)
{
    Snapshot *copy = copyOf(list);
    if (!copy)
        return SnapshotStore::take(list);
    if (copy == &readCopy) {
        // The read list's entries that no frame carries are held out of
        // readList in their places: the checks see the whole ring.
        SnapshotStore::bringUpToDate(
            *copy, readListInRingOrder(PLC_driver.readAside, PLC_driver.readList));
        return *copy;
    }
    SnapshotStore::bringUpToDate(*copy, list);
    return *copy;
}

Snapshot lastSnapshot(const QList<RW_VAR> &list)
{
    Snapshot *copy = copyOf(list);
    if (!copy)
        return SnapshotStore::take(list);
    // A checked call begins: when nothing but the copies holds entries, the
    // store lets go of those no copy holds.
    SnapshotStore::compactWhenLarge();
    FUZZ_CHECK(copy->size() == (copy == &readCopy ? readListEntries(PLC_driver) : list.size()),
               "a queue changed outside a checked call");
    return *copy;
}

void forgetSnapshots()
{
    SnapshotStore::forget();
}

bool sameEntries(const Snapshot &a, int aFrom, const Snapshot &b, int bFrom, int n)
{
    if (aFrom < 0 || bFrom < 0 || n < 0 || aFrom + n > a.size() || bFrom + n > b.size())
        return false;
    return SnapshotStore::same(a, aFrom, b, bFrom, n);
}

bool sameAsTail(const Snapshot &a, const Snapshot &b, int from)
{
    return from >= 0 && from <= b.size() && a.size() == b.size() - from &&
           sameEntries(a, 0, b, from, a.size());
}

bool sameAsRotated(const Snapshot &a, const Snapshot &b)
{
    const int n = b.size();
    return a.size() == n && (n == 0 || (sameEntries(a, 0, b, 1, n - 1) &&
                                        SnapshotStore::sameEntry(SnapshotStore::lastId(a),
                                                                 SnapshotStore::firstId(b))));
}

} // namespace fuzz
