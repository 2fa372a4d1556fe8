#include "lists/write_index.h"

#include <QtCore/QtGlobal>

#include <iterator>

namespace lists
{

namespace
{

quint64 groupOf(const RW_VAR &w)
{
    return quint64(quint32(w.station)) << 32 | quint32(w.areaType);
}

} // namespace

int WriteIndex::place(const QList<RW_VAR> &queue, const RW_VAR &write)
{
    sync(queue);
    const quint64 group = groupOf(write);
    const qint64 start = writeStart(write);
    auto it = spans_.upper_bound(Key(group, start));
    if (it == spans_.begin())
        return -1;
    --it;
    // The span must start at the write's first unit, end at its last and
    // belong to an entry behind the head with the same range.
    if (it->first != Key(group, start) || it->second.end != writeEnd(write) ||
        it->second.seq == headSeq_)
        return -1;
    const quint64 position = it->second.seq - headSeq_;
    if (position >= quint64(queue.size()) || !sameWriteRange(queue.at(int(position)), write))
        return -1;
    return int(position);
}

void WriteIndex::append(QList<RW_VAR> &queue, const RW_VAR &write)
{
    sync(queue);
    queue.append(write);
    paint(write, nextSeq_++);
    remember(queue);
}

void WriteIndex::replace(QList<RW_VAR> &queue, int position, const RW_VAR &write)
{
    sync(queue);
    // Same range, same place: the spans stay as they are.
    queue[position] = write;
    remember(queue);
}

void WriteIndex::removeHead(QList<RW_VAR> &queue)
{
    sync(queue);
    if (queue.isEmpty())
        return;
    // Every entry behind the head is newer, so the spans the head still owns
    // are covered by nothing else once it goes.
    const RW_VAR &head = queue.first();
    const quint64 group = groupOf(head);
    const qint64 end = writeEnd(head);
    for (auto it = spans_.lower_bound(Key(group, writeStart(head)));
         it != spans_.end() && it->first.first == group && it->first.second < end;) {
        if (it->second.seq == headSeq_)
            it = dropSpan(it);
        else
            ++it;
    }
    queue.removeFirst();
    ++headSeq_;
    // An empty queue has no spans, and its index keeps no memory either.
    if (queue.isEmpty())
        releaseSpareNodes();
    remember(queue);
}

void WriteIndex::replaceAll(QList<RW_VAR> &queue, QList<RW_VAR> &entries)
{
    queue.swap(entries);
    rebuild(queue);
}

void WriteIndex::clear(QList<RW_VAR> &queue)
{
    queue.clear();
    rebuild(queue);
}

void WriteIndex::sync(const QList<RW_VAR> &queue)
{
    const bool same = queue.size() == size_ &&
                      (size_ == 0 || (&queue.first() == first_ && &queue.last() == last_));
    if (!same)
        rebuild(queue);
}

void WriteIndex::rebuild(const QList<RW_VAR> &queue)
{
    spans_.clear();
    releaseSpareNodes();
    headSeq_ = 0;
    nextSeq_ = 0;
    for (const RW_VAR &w : queue)
        paint(w, nextSeq_++);
    remember(queue);
}

void WriteIndex::remember(const QList<RW_VAR> &queue)
{
    size_ = queue.size();
    first_ = queue.isEmpty() ? nullptr : &queue.first();
    last_ = queue.isEmpty() ? nullptr : &queue.last();
}

// The span holding `unit` is cut in two there, so that a span starts at it.
void WriteIndex::splitAt(quint64 group, qint64 unit)
{
    auto it = spans_.upper_bound(Key(group, unit));
    if (it == spans_.begin())
        return;
    --it;
    if (it->first.first != group || it->first.second == unit || it->second.end <= unit)
        return;
    const Span tail{it->second.end, it->second.seq};
    it->second.end = unit;
    addSpan(std::next(it), Key(group, unit), tail);
}

// The write, numbered seq, becomes the newest owner of its whole range.
void WriteIndex::paint(const RW_VAR &write, quint64 seq)
{
    const quint64 group = groupOf(write);
    const Key first(group, writeStart(write));
    const qint64 end = writeEnd(write);
    splitAt(group, first.second);
    splitAt(group, end);
    // Every span from the write's first unit on now ends by its end. The
    // spans inside the range go; a span that starts at the first unit keeps
    // its node and takes the whole range.
    auto it = spans_.lower_bound(first);
    auto kept = spans_.end();
    if (it != spans_.end() && it->first == first)
        kept = it++;
    while (it != spans_.end() && it->first.first == group && it->first.second < end)
        it = dropSpan(it);
    if (kept != spans_.end())
        kept->second = Span{end, seq};
    else
        addSpan(it, first, Span{end, seq});
}

// Removes the span at it, keeping its node while there is room for it;
// returns the span after it.
WriteIndex::Spans::iterator WriteIndex::dropSpan(Spans::iterator it)
{
    const auto next = std::next(it);
    if (spareNodes_.size() < kSpareNodes) {
        if (spareNodes_.capacity() == 0)
            spareNodes_.reserve(kSpareNodes);
        spareNodes_.push_back(spans_.extract(it));
    } else {
        spans_.erase(it);
    }
    return next;
}

// Frees the kept nodes; the room for them stays, so that keeping nodes
// again allocates nothing.
void WriteIndex::releaseSpareNodes()
{
    spareNodes_.clear();
}

// Inserts the span before hint, in a kept node when there is one.
void WriteIndex::addSpan(Spans::iterator hint, const Key &key, const Span &span)
{
    if (spareNodes_.empty()) {
        spans_.emplace_hint(hint, key, span);
        return;
    }
    Spans::node_type node = std::move(spareNodes_.back());
    spareNodes_.pop_back();
    node.key() = key;
    node.mapped() = span;
    spans_.insert(hint, std::move(node));
}

} // namespace lists
