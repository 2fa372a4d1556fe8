// Stable ordering of plain block records by a non-negative int key.
//
// Least-significant-digit radix sort, 11 bits a pass: linear in the number
// of records, and stable by construction, so records with equal keys keep
// their order. Passes whose digit is the same for every record are skipped;
// short arrays use std::stable_sort.
#ifndef TARVIK_LISTS_BLOCK_SORT_H
#define TARVIK_LISTS_BLOCK_SORT_H

#include <QtCore/QVector>

#include <algorithm>
#include <array>

namespace lists
{

template <class T, class KeyOf> void stableSortByKey(QVector<T> &records, KeyOf keyOf)
{
    const int n = records.size();
    if (n < 256) {
        std::stable_sort(records.begin(), records.end(),
                         [&keyOf](const T &a, const T &b) { return keyOf(a) < keyOf(b); });
        return;
    }

    constexpr int kBits = 11;
    constexpr int kBuckets = 1 << kBits;
    constexpr quint32 kMask = kBuckets - 1;
    QVector<T> buffer(n);
    T *from = records.data();
    T *to = buffer.data();
    for (int shift = 0; shift < 32; shift += kBits) {
        std::array<int, kBuckets> counts{};
        for (int i = 0; i < n; ++i)
            ++counts[quint32(keyOf(from[i])) >> shift & kMask];
        if (*std::max_element(counts.begin(), counts.end()) == n)
            continue; // every record has the same digit here
        int position = 0;
        for (int &c : counts) {
            const int bucket = c;
            c = position;
            position += bucket;
        }
        for (int i = 0; i < n; ++i)
            to[counts[quint32(keyOf(from[i])) >> shift & kMask]++] = from[i];
        std::swap(from, to);
    }
    if (from != records.data())
        std::copy(from, from + n, records.data());
}

} // namespace lists

#endif
