// The exchange journal: a ring of the last TARVIK_JOURNAL_ENTRIES judged
// replies, written by the exchange thread and copied out by any thread
// (GetExchangeJournal).
//
// Each ring slot carries a version count, odd while the slot is written (a
// seqlock): the writer never waits, and a reader that finds the count
// changed during its copy knows the entry was overwritten. Every word of a
// slot is an atomic, so the concurrent copy is not a data race. The writer
// stores the fields straight into the slot, inline, with no copy in
// between: this runs for every frame of every exchange.
#ifndef TARVIK_CORE_DIAG_JOURNAL_H
#define TARVIK_CORE_DIAG_JOURNAL_H

#include "core/driver_lock.h" // TARVIK_TSAN
#include "tarvik_diagnostics.h"

#include <QtCore/QtGlobal>

#include <atomic>
#include <cstddef>
#include <cstring>
#include <type_traits>

namespace diag
{

// Ordering of the words of a slot against its version. Normally the words
// are relaxed and two fences order them (the writer's release fence after
// making the version odd, the reader's acquire fence before checking it
// again). ThreadSanitizer does not model fences, so its builds give every
// word access the ordering itself: the same guarantee, dearer on weak memory.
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

constexpr quint32 kJournalEntries = TARVIK_JOURNAL_ENTRIES;
static_assert((kJournalEntries & (kJournalEntries - 1)) == 0,
              "the ring size divides 2^32, so sequence numbers map to slots across their wrap");

// The fields of a JOURNAL_ENTRY before its byte arrays, as 32-bit words.
constexpr int kFieldWords = offsetof(JOURNAL_ENTRY, sent) / 4;

// Frame and reply bytes travel in words as wide as a plain store of the
// target (8 bytes on 64-bit targets, 4 on 32-bit ones).
using ByteWord = std::conditional_t<sizeof(void *) >= 8, quint64, quint32>;
constexpr int kByteWordSize = sizeof(ByteWord);
constexpr int kByteWords = TARVIK_JOURNAL_BYTES / kByteWordSize;
static_assert(TARVIK_JOURNAL_BYTES % kByteWordSize == 0, "whole words of bytes");
static_assert(std::atomic<ByteWord>::is_always_lock_free, "byte words are plain stores");

// One entry of the ring. The writer leaves out size, sentKept, replyKept and
// flags (the reader derives them from the lengths) and the words of bytes
// after the kept ones.
struct JournalSlot {
    std::atomic<quint32> version{0}; // 0 never written; odd while being written
    std::atomic<quint32> fields[kFieldWords] = {};
    std::atomic<ByteWord> sent[kByteWords] = {};
    std::atomic<ByteWord> reply[kByteWords] = {};
};

struct JournalRing {
    JournalSlot slots[kJournalEntries];
    std::atomic<quint32> newest{0}; // sequence number of the newest published entry
    std::atomic<quint32> held{0};   // entries in the ring, up to kJournalEntries
};

extern JournalRing journalRing;

// Bytes of a frame or reply of this length the journal keeps.
inline int keptBytes(qint32 length)
{
    return length <= 0 ? 0 : length < TARVIK_JOURNAL_BYTES ? int(length) : TARVIK_JOURNAL_BYTES;
}

// The field at this offset of JOURNAL_ENTRY.
inline void putField(JournalSlot *slot, std::size_t offset, quint32 value)
{
    slot->fields[offset / 4].store(value, kWordStore);
}
inline void putField(JournalSlot *slot, std::size_t offset, qint32 value)
{
    putField(slot, offset, quint32(value));
}

// The first n bytes at `bytes` (0 < n < kByteWordSize) as a word whose
// other bytes are 0, the way a copy of n bytes into a zeroed word gives it:
// the plain form, which partialWord must match.
inline ByteWord partialWordPlain(const char *bytes, int n)
{
    ByteWord w = 0;
    std::memcpy(&w, bytes, std::size_t(n));
    return w;
}

// The same with a copy of a fixed size for each n, a load or two each, where
// a copy of n bytes would be a call.
inline ByteWord partialWord(const char *bytes, int n)
{
    ByteWord w = 0;
    switch (n) {
    case 1:
        std::memcpy(&w, bytes, 1);
        break;
    case 2:
        std::memcpy(&w, bytes, 2);
        break;
    case 3:
        std::memcpy(&w, bytes, 3);
        break;
    default:
        if constexpr (kByteWordSize == 8) {
            switch (n) {
            case 4:
                std::memcpy(&w, bytes, 4);
                break;
            case 5:
                std::memcpy(&w, bytes, 5);
                break;
            case 6:
                std::memcpy(&w, bytes, 6);
                break;
            default:
                std::memcpy(&w, bytes, 7);
                break;
            }
        }
        break;
    }
    return w;
}

// Stores the first `count` whole words of `bytes`, count at most
// kByteWords: unrolled, a compare, a load and a store a word.
template <int I = 0>
inline void putWholeWords(std::atomic<ByteWord> *words, const char *bytes, int count)
{
    if constexpr (I < kByteWords) {
        if (I < count) {
            ByteWord w;
            std::memcpy(&w, bytes + I * kByteWordSize, kByteWordSize);
            words[I].store(w, kWordStore);
            putWholeWords<I + 1>(words, bytes, count);
        }
    }
}

// Stores every word of a slot's byte array from `bytes`, with no count to
// compare against.
template <int I = 0> inline void putAllWords(std::atomic<ByteWord> *words, const char *bytes)
{
    if constexpr (I < kByteWords) {
        ByteWord w;
        std::memcpy(&w, bytes + I * kByteWordSize, kByteWordSize);
        words[I].store(w, kWordStore);
        putAllWords<I + 1>(words, bytes);
    }
}

// The kept bytes of a frame or reply of `length` bytes, of which
// `available` are at `bytes`, into words. Kept bytes beyond the available
// ones (a length larger than the array) are stored as 0.
inline void putBytesOfAnyLength(std::atomic<ByteWord> *words, const char *bytes, int available,
                                qint32 length)
{
    const int kept = keptBytes(length);
    // The usual shapes first, straight through: a frame or reply of one or
    // two words at most, and a long reply that fills every word.
    if (kept <= available && kept <= kByteWordSize) {
        if (kept == kByteWordSize)
            putWholeWords(words, bytes, 1);
        else if (kept > 0)
            words[0].store(partialWord(bytes, kept), kWordStore);
        return;
    }
    if (kept <= available && kept <= 2 * kByteWordSize) { // a link request frame
        putWholeWords(words, bytes, 1);
        if (kept != 2 * kByteWordSize)
            words[1].store(partialWord(bytes + kByteWordSize, kept - kByteWordSize), kWordStore);
        else
            putWholeWords(words + 1, bytes + kByteWordSize, 1);
        return;
    }
    if (kept == TARVIK_JOURNAL_BYTES && available >= kept) {
        putAllWords(words, bytes);
        return;
    }
    if (kept <= available) {
        // The usual case: every kept byte is there.
        const int whole = kept / kByteWordSize;
        const int rest = kept % kByteWordSize;
        putWholeWords(words, bytes, whole);
        if (rest != 0)
            words[whole].store(partialWord(bytes + whole * kByteWordSize, rest), kWordStore);
        return;
    }
    const int n = qMax(qMin(available, kept), 0);
    for (int i = 0; i < kept; i += kByteWordSize, ++words) {
        const int here = qBound(0, n - i, kByteWordSize);
        ByteWord w = 0;
        if (here == kByteWordSize)
            std::memcpy(&w, bytes + i, kByteWordSize);
        else if (here > 0)
            w = partialWord(bytes + i, here);
        words->store(w, kWordStore);
    }
}

// The kept bytes of a frame or reply, as putBytesOfAnyLength stores them;
// the one byte of a probe and of its ACK, two of every link exchange's four,
// inline.
inline void putBytes(std::atomic<ByteWord> *words, const char *bytes, int available, qint32 length)
{
    if (length == 1 && available >= 1) {
        ByteWord w = 0;
        std::memcpy(&w, bytes, 1);
        words[0].store(w, kWordStore);
        return;
    }
    putBytesOfAnyLength(words, bytes, available, length);
}

// Writes one entry: begin() claims the slot of the next sequence number and
// hands it out to fill, publish() makes it the newest entry. Exchange thread
// only; between the two, readers see the slot as being overwritten.
class JournalWriter
{
  public:
    JournalSlot *begin()
    {
        const quint32 sequence = journalRing.newest.load(std::memory_order_relaxed) + 1;
        JournalSlot *const slot = &journalRing.slots[sequence % kJournalEntries];
        const quint32 version = slot->version.load(std::memory_order_relaxed);
        slot->version.store(version + 1, std::memory_order_relaxed);
        fenceAfterOddVersion();
        putField(slot, offsetof(JOURNAL_ENTRY, sequence), sequence);
        slot_ = slot;
        sequence_ = sequence;
        version_ = version;
        return slot;
    }

    JournalSlot *slot() const { return slot_; }

    void publish()
    {
        slot_->version.store(version_ + 2, std::memory_order_release);
        const quint32 held = journalRing.held.load(std::memory_order_relaxed);
        if (held < kJournalEntries)
            journalRing.held.store(held + 1, std::memory_order_relaxed);
        journalRing.newest.store(sequence_, std::memory_order_release);
    }

  private:
    JournalSlot *slot_ = nullptr;
    quint32 sequence_ = 0;
    quint32 version_ = 0;
};

} // namespace diag

#endif
