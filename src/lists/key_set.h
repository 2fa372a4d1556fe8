// A set of request keys in one flat table (open addressing, linear probing).
//
// The duplicate tests of the list builders look up one key per block. A
// node-based hash (QSet) allocates and frees one node per key, which at tens
// of thousands of blocks costs more than the rest of a read list build. This
// table keeps the keys in one array and their occupancy in a bitmap: a key
// that is not yet in the set usually lands on a free slot, found from the
// bitmap alone, so the key array is mostly written and rarely read. A set
// made with room for the keys it will get never grows: a build that knows
// how many blocks it may add says so, and every grow (a rehash of all keys
// held) is saved.
#ifndef TARVIK_LISTS_KEY_SET_H
#define TARVIK_LISTS_KEY_SET_H

#include "lists/request_key.h"

#include <QtCore/QtGlobal>

#include <algorithm>
#include <memory>

namespace lists
{

template <class Key> class KeySet
{
  public:
    // Room for `expected` keys without growing.
    explicit KeySet(int expected = 0) { allocate(capacityFor(expected)); }

    // Adds the key; false when the set already held it.
    bool insert(const Key &key)
    {
        if (2 * (size_ + 1) > capacity_)
            grow();
        const quint64 slot = find(key);
        if (isUsed(slot))
            return false;
        place(slot, key);
        return true;
    }

    int size() const { return size_; }
    // Slots of the table; the set grows when a key would fill half of them.
    int capacity() const { return capacity_; }

  private:
    static int capacityFor(int expected)
    {
        int capacity = 16;
        while (capacity < 2 * expected && capacity < (1 << 29))
            capacity *= 2;
        return capacity;
    }

    static bool isUsed(const quint64 *used, quint64 slot)
    {
        return used[slot / 64] >> (slot % 64) & 1u;
    }
    bool isUsed(quint64 slot) const { return isUsed(used_.get(), slot); }

    void place(quint64 slot, const Key &key)
    {
        keys_[slot] = key;
        used_[slot / 64] |= quint64(1) << (slot % 64);
        ++size_;
    }

    // The slot holding the key, or the free slot where it would go. The table
    // is never more than half full, so a free slot always exists.
    quint64 find(const Key &key) const
    {
        const quint64 mask = quint64(capacity_ - 1);
        for (quint64 i = hashOf(key) & mask;; i = (i + 1) & mask) {
            if (!isUsed(i) || keys_[i] == key)
                return i;
        }
    }

    void allocate(int capacity)
    {
        capacity_ = capacity;
        keys_.reset(new Key[size_t(capacity)]); // written before it is read
        const size_t words = size_t(capacity) / 64 + 1;
        used_.reset(new quint64[words]);
        std::fill_n(used_.get(), words, quint64(0));
        size_ = 0;
    }

    void grow()
    {
        const std::unique_ptr<Key[]> oldKeys = std::move(keys_);
        const std::unique_ptr<quint64[]> oldUsed = std::move(used_);
        const int oldCapacity = capacity_;
        allocate(2 * oldCapacity);
        for (int i = 0; i < oldCapacity; ++i)
            if (isUsed(oldUsed.get(), quint64(i)))
                place(find(oldKeys[size_t(i)]), oldKeys[size_t(i)]);
    }

    std::unique_ptr<Key[]> keys_;
    std::unique_ptr<quint64[]> used_;
    int capacity_ = 0;
    int size_ = 0;
};

} // namespace lists

#endif
