#include "core/diag_journal.h"

#include "core/diag_record.h"

#include <QtCore/QtGlobal>

#include <atomic>
#include <cstddef>
#include <cstring>

namespace diag
{

static_assert(sizeof(JOURNAL_ENTRY) == 24 * 4 + 2 * TARVIK_JOURNAL_BYTES,
              "JOURNAL_ENTRY is 32-bit words and two byte arrays, the same on every target");
static_assert(offsetof(JOURNAL_ENTRY, sent) % 4 == 0 && offsetof(JOURNAL_ENTRY, reply) % 4 == 0,
              "the byte arrays start on a word");

JournalRing journalRing; // constant-initialised, no allocation ever

namespace
{

void loadFields(const JournalSlot &slot, JOURNAL_ENTRY &e)
{
    for (int i = 0; i < kFieldWords; ++i) {
        const quint32 w = slot.fields[i].load(kWordLoad);
        std::memcpy(reinterpret_cast<unsigned char *>(&e) + 4 * i, &w, 4);
    }
}

void loadBytes(const std::atomic<ByteWord> *words, uint8_t *bytes, int count)
{
    for (int i = 0; i < count; i += kByteWordSize, ++words) {
        const ByteWord w = words->load(kWordLoad);
        std::memcpy(bytes + i, &w, kByteWordSize);
    }
}

// Copies the entry with this sequence number out of its slot; false when
// the slot was being written during the copy or holds another entry.
bool readEntry(quint32 sequence, JOURNAL_ENTRY &out)
{
    const JournalSlot &slot = journalRing.slots[sequence % kJournalEntries];
    const quint32 before = slot.version.load(std::memory_order_acquire);
    if (before == 0 || (before & 1u) != 0) // never written, or being written
        return false;
    std::memset(&out, 0, sizeof out);
    loadFields(slot, out);
    // The kept counts come from the lengths in the copy itself: a torn copy
    // fails the check below, and keptBytes keeps even a torn length inside
    // the arrays.
    const int sentKept = keptBytes(out.sentLength);
    const int replyKept = keptBytes(out.replyLength);
    loadBytes(slot.sent, out.sent, sentKept);
    loadBytes(slot.reply, out.reply, replyKept);
    fenceBeforeVersionCheck();
    if (slot.version.load(std::memory_order_relaxed) != before || out.sequence != sequence)
        return false;

    out.size = sizeof out;
    out.sentKept = sentKept;
    out.replyKept = replyKept;
    out.flags = (out.sentLength > sentKept ? TARVIK_JOURNAL_SENT_CUT : 0u) |
                (out.replyLength > replyKept ? TARVIK_JOURNAL_REPLY_CUT : 0u);
    // Bytes after the kept ones read as 0, whatever the last word held.
    std::memset(out.sent + sentKept, 0, sizeof out.sent - std::size_t(sentKept));
    std::memset(out.reply + replyKept, 0, sizeof out.reply - std::size_t(replyKept));
    return true;
}

} // namespace
} // namespace diag

extern "C" int GetExchangeJournal(JOURNAL_ENTRY *entries, int capacity)
{
    if (!entries || capacity < 1)
        return 0;
    const quint32 stride = diag::hostSize(entries);
    const quint32 filled = diag::filledSize(stride, sizeof(JOURNAL_ENTRY));
    if (filled == 0)
        return 0;

    const diag::JournalRing &ring = diag::journalRing;
    const quint32 newest = ring.newest.load(std::memory_order_acquire);
    quint32 wanted = ring.held.load(std::memory_order_relaxed);
    if (wanted > quint32(capacity))
        wanted = quint32(capacity);

    // Newest first, so that the entries most at risk of being overwritten
    // while the copy runs are the last ones taken; the first one found
    // overwritten ends the copy, as every older one is gone too. The run
    // copied is then turned round to oldest first.
    unsigned char *out = reinterpret_cast<unsigned char *>(entries);
    int copied = 0;
    JOURNAL_ENTRY entry;
    for (quint32 k = 0; k < wanted; ++k) {
        if (!diag::readEntry(newest - k, entry))
            break;
        diag::copyPrefix(entry, out + std::size_t(copied) * stride, filled);
        ++copied;
    }
    for (int lo = 0, hi = copied - 1; lo < hi; ++lo, --hi) {
        unsigned char *const a = out + std::size_t(lo) * stride;
        unsigned char *const b = out + std::size_t(hi) * stride;
        std::memcpy(&entry, a, filled);
        std::memcpy(a, b, filled);
        std::memcpy(b, &entry, filled);
    }
    return copied;
}
