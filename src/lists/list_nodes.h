// Moving whole elements of a QList of large records between lists and a
// spare store, without copying or reallocating them.
//
// A QList of a type larger than a pointer keeps each element in a heap block
// of its own (a node) and holds an array of pointers to the nodes. The public
// interface only copies elements in and deletes them on the way out: turning
// the read list by one (takeFirst, then append) costs a copy of the record, a
// free and an allocation, and each frame queued for an exchange costs an
// allocation for its node. Handing the node itself over costs neither.
//
// This is the one place that reaches into QList's private storage. It does so
// through QListData, whose layout and functions are part of QtCore's binary
// interface for all of Qt 5; the assertions below check the assumptions it
// rests on for each type it is used with.
#ifndef TARVIK_LISTS_LIST_NODES_H
#define TARVIK_LISTS_LIST_NODES_H

#include <QtCore/QList>

#include <type_traits>

namespace list_nodes
{

namespace detail
{

// The list's storage, unshared so that it may be changed in place.
template <typename T> QListData &storageOf(QList<T> &list)
{
    static_assert(
        std::is_base_of<QListData::IndirectLayout, typename QList<T>::MemoryLayout>::value,
        "each element lives in a node of its own, the array holding its address");
    static_assert(sizeof(QList<T>) == sizeof(QListData) && alignof(QList<T>) == alignof(QListData),
                  "a QList is exactly its QListData");
    static_assert(std::is_standard_layout<QList<T>>::value,
                  "the QListData is at the start of the QList");
    list.detach();
    return *reinterpret_cast<QListData *>(&list);
}

} // namespace detail

// Removes the first element from a non-empty list and hands its node to the
// caller, who owns it from then on (and deletes it, or appends it to a list
// of the same type).
template <typename T> T *takeFirst(QList<T> &list)
{
    QListData::Data *const d = detail::storageOf(list).d;
    // Taking the first pointer is what QListData::remove(0) does: the array
    // starts one later. An emptied list starts at the front again, so that
    // a queue filled and emptied in turn never runs into the array's end.
    T *const node = static_cast<T *>(d->array[d->begin++]);
    if (d->begin == d->end)
        d->begin = d->end = 0;
    return node;
}

// Appends a node the caller owns; the list owns it from then on. Allocates
// only when the pointer array itself must grow.
template <typename T> void append(QList<T> &list, T *node)
{
    QListData &storage = detail::storageOf(list);
    QListData::Data *const d = storage.d;
    if (d->end < d->alloc)
        d->array[d->end++] = node; // room at the end: what append() does then
    else
        *storage.append() = node; // moves the pointers to the front, or grows
}

// Moves every node of `from`, in order, to the front of `to`, leaving `from`
// empty; allocates only when the pointer array of `to` must grow.
template <typename T> void spliceInFront(QList<T> &to, QList<T> &from)
{
    if (from.isEmpty())
        return;
    QListData::Data *const f = detail::storageOf(from).d;
    QListData &storage = detail::storageOf(to);
    for (int i = f->end - 1; i >= f->begin; --i)
        *storage.prepend() = f->array[i]; // moves the pointers to the end, or grows
    f->begin = f->end = 0;
}

// Moves the first element of a non-empty list to its end: the same list as
// list.append(list.takeFirst()), with no copy and no allocation.
template <typename T> void rotateFirstToEnd(QList<T> &list)
{
    if (list.size() > 1)
        append(list, takeFirst(list));
}

} // namespace list_nodes

#endif
