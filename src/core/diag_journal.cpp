#include "core/diag_journal.h"

#include "core/diag_record.h"
#include "core/driver_lock.h" // TARVIK_TSAN

#include <QtCore/QtGlobal>

#include <atomic>
#include <cstddef>
#include <cstring>

namespace diag
{
namespace
{

constexpr quint32 kEntries = TARVIK_JOURNAL_ENTRIES;
static_assert((kEntries & (kEntries - 1)) == 0,
              "the ring size divides 2^32, so sequence numbers map to slots across their wrap");
static_assert(sizeof(JOURNAL_ENTRY) == 24 * 4 + 2 * TARVIK_JOURNAL_BYTES,
              "JOURNAL_ENTRY is 32-bit words and two byte arrays, the same on every target");

constexpr int kWords = sizeof(JOURNAL_ENTRY) / 4;
constexpr int kFieldWords = offsetof(JOURNAL_ENTRY, sent) / 4; // the fields before the bytes
constexpr int kSentWord = offsetof(JOURNAL_ENTRY, sent) / 4;
constexpr int kReplyWord = offsetof(JOURNAL_ENTRY, reply) / 4;
static_assert(offsetof(JOURNAL_ENTRY, sent) % 4 == 0 && offsetof(JOURNAL_ENTRY, reply) % 4 == 0,
              "the byte arrays start on a word");

// Ordering of the words of a slot against its version. Normally the words
// are relaxed and two fences order them (a writer's release fence after
// making the version odd, a reader's acquire fence before checking it
// again). ThreadSanitizer does not model fences, so its builds give every
// word access the ordering itself: same guarantee, dearer on weak memory.
#ifdef TARVIK_TSAN
constexpr std::memory_order kWordStore = std::memory_order_release;
constexpr std::memory_order kWordLoad = std::memory_order_acquire;
inline void fenceAfterOddVersion() {}
inline void fenceBeforeVersionCheck() {}
#else
constexpr std::memory_order kWordStore = std::memory_order_relaxed;
constexpr std::memory_order kWordLoad = std::memory_order_relaxed;
inline void fenceAfterOddVersion()
{
    std::atomic_thread_fence(std::memory_order_release);
}
inline void fenceBeforeVersionCheck()
{
    std::atomic_thread_fence(std::memory_order_acquire);
}
#endif

struct Slot {
    std::atomic<quint32> version{0}; // odd while the slot is being written
    std::atomic<quint32> words[kWords] = {};
};

struct Ring {
    Slot slots[kEntries];
    std::atomic<quint32> newest{0}; // sequence number of the newest published entry
    std::atomic<quint32> held{0};   // entries in the ring, up to kEntries
};

Ring gRing; // constant-initialised, no allocation ever

Slot &slotOf(quint32 sequence)
{
    return gRing.slots[sequence % kEntries];
}

quint32 wordAt(const JOURNAL_ENTRY &e, int index)
{
    quint32 w;
    std::memcpy(&w, reinterpret_cast<const unsigned char *>(&e) + 4 * index, 4);
    return w;
}

void setWordAt(JOURNAL_ENTRY &e, int index, quint32 w)
{
    std::memcpy(reinterpret_cast<unsigned char *>(&e) + 4 * index, &w, 4);
}

int keptWords(qint32 kept)
{
    const qint32 bytes = qBound(0, kept, TARVIK_JOURNAL_BYTES);
    return (bytes + 3) / 4;
}

void storeWords(Slot &slot, const JOURNAL_ENTRY &e, int first, int count)
{
    for (int i = first; i < first + count; ++i)
        slot.words[i].store(wordAt(e, i), kWordStore);
}

void loadWords(const Slot &slot, JOURNAL_ENTRY &e, int first, int count)
{
    for (int i = first; i < first + count; ++i)
        setWordAt(e, i, slot.words[i].load(kWordLoad));
}

// Copies the entry with this sequence number out of its slot; false when
// the slot was being written during the copy or holds another entry.
bool readEntry(quint32 sequence, JOURNAL_ENTRY &out)
{
    const Slot &slot = slotOf(sequence);
    const quint32 before = slot.version.load(std::memory_order_acquire);
    if (before == 0 || (before & 1u) != 0) // never written, or being written
        return false;
    std::memset(&out, 0, sizeof out);
    loadWords(slot, out, 0, kFieldWords);
    // Kept counts come from the copy itself; a torn copy fails the check
    // below, and the bounds keep even a torn count inside the arrays.
    loadWords(slot, out, kSentWord, keptWords(out.sentKept));
    loadWords(slot, out, kReplyWord, keptWords(out.replyKept));
    fenceBeforeVersionCheck();
    if (slot.version.load(std::memory_order_relaxed) != before || out.sequence != sequence)
        return false;
    // Bytes after the kept ones read as 0, whatever the word held before.
    const int sentKept = qBound(0, out.sentKept, TARVIK_JOURNAL_BYTES);
    const int replyKept = qBound(0, out.replyKept, TARVIK_JOURNAL_BYTES);
    std::memset(out.sent + sentKept, 0, sizeof out.sent - sentKept);
    std::memset(out.reply + replyKept, 0, sizeof out.reply - replyKept);
    return true;
}

} // namespace

void journalAppend(JOURNAL_ENTRY &entry)
{
    const quint32 sequence = gRing.newest.load(std::memory_order_relaxed) + 1;
    entry.sequence = sequence;

    Slot &slot = slotOf(sequence);
    const quint32 version = slot.version.load(std::memory_order_relaxed);
    slot.version.store(version + 1, std::memory_order_relaxed);
    fenceAfterOddVersion();
    storeWords(slot, entry, 0, kFieldWords);
    storeWords(slot, entry, kSentWord, keptWords(entry.sentKept));
    storeWords(slot, entry, kReplyWord, keptWords(entry.replyKept));
    slot.version.store(version + 2, std::memory_order_release);

    const quint32 held = gRing.held.load(std::memory_order_relaxed);
    if (held < kEntries)
        gRing.held.store(held + 1, std::memory_order_relaxed);
    gRing.newest.store(sequence, std::memory_order_release);
}

} // namespace diag

extern "C" int GetExchangeJournal(JOURNAL_ENTRY *entries, int capacity)
{
    if (!entries || capacity < 1)
        return 0;
    const quint32 stride = diag::hostSize(entries);
    const quint32 filled = diag::filledSize(stride, sizeof(JOURNAL_ENTRY));
    if (filled == 0)
        return 0;

    const quint32 newest = diag::gRing.newest.load(std::memory_order_acquire);
    quint32 wanted = diag::gRing.held.load(std::memory_order_relaxed);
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
        std::memmove(a, b, filled);
        std::memcpy(b, &entry, filled);
    }
    return copied;
}
