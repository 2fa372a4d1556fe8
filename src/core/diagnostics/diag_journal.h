// The exchange journal: a ring of the last TARVIK_JOURNAL_ENTRIES judged
// replies, written by the exchange thread and copied out by any thread
// (GetExchangeJournal).
//
// The writer never waits and publishes an entry with one store: the ring's
// newest sequence number. A slot is overwritten only by the entry
// kJournalSlots later, which the writer starts after publishing the one
// before it; so a reader that copied the slot of entry s and then finds
// newest still short of s + kJournalSlots - 1 knows the copy is whole (the
// seqlock's version count is the ring's own sequence number). The ring has
// twice the slots of the entries it hands out, so that a reader has half a
// ring's time to copy the oldest one. Every word of a slot is an atomic, so
// the concurrent copy is not a data race. The writer stores the fields
// straight into the slot, inline, with no copy in between: this runs for
// every frame of every exchange.
#ifndef TARVIK_CORE_DIAG_JOURNAL_H
#define TARVIK_CORE_DIAG_JOURNAL_H

#include "core/instance/driver_lock.h" // TARVIK_TSAN
#include "tarvik_diagnostics.h"

#include <QtCore/QtGlobal>

#include <atomic>
#include <cstddef>
#include <cstring>
#include <type_traits>

namespace diag
{

// Ordering of the words of a slot against the newest sequence number.
// Normally the words are relaxed and two fences order them (the writer's
// release fence after publishing the entry before, the reader's acquire
// fence before looking at newest again). ThreadSanitizer does not model
// fences, so its builds give every word access the ordering itself: the same
// guarantee, dearer on weak memory.
#ifdef TARVIK_TSAN
constexpr std::memory_order kWordStore = std::memory_order_release;
constexpr std::memory_order kWordLoad = std::memory_order_acquire;
inline void fenceBeforeOverwrite() {}
inline void fenceBeforeNewestCheck() {}
#else
constexpr std::memory_order kWordStore = std::memory_order_relaxed;
constexpr std::memory_order kWordLoad = std::memory_order_relaxed;
// Writer, between publishing entry s - 1 (newest = s - 1) and the first
// store into the slot of entry s, which held entry s - kJournalSlots: keeps
// those stores from becoming visible before that newest. Without it a weak
// memory model may show a reader the new entry's words while newest still
// reads s - 2, and the reader would take a torn copy of the old entry for a
// whole one.
inline void fenceBeforeOverwrite()
{
    std::atomic_thread_fence(std::memory_order_release);
}
// Reader, between copying a slot's words and loading newest again: keeps
// that load from being done before the copy. Without it the reader may read
// an old newest first, then words the writer has since overwritten, and
// take the torn copy for a whole one. With both fences, a reader that saw
// any word of the overwrite sees newest at s - 1 or later.
inline void fenceBeforeNewestCheck()
{
    std::atomic_thread_fence(std::memory_order_acquire);
}
#endif

constexpr quint32 kJournalEntries = TARVIK_JOURNAL_ENTRIES;
constexpr quint32 kJournalSlots = 2 * kJournalEntries;
static_assert((kJournalSlots & (kJournalSlots - 1)) == 0,
              "the ring size divides 2^32, so sequence numbers map to slots across their wrap");

// A slot holds its entry's sequence number plus kJournalEntries. A slot
// never written holds 0, the mark of a sequence number that maps to another
// slot (kJournalSlots divides 2^32), so it never passes for an entry a reader
// asks it for: readers need no count of the entries written.
constexpr quint32 sequenceMark(quint32 sequence)
{
    return sequence + kJournalEntries;
}

// True when the slot of entry `sequence`, copied while newest was at most
// `newest`, may have been overwritten during the copy: the writer starts
// the entry after `newest` only when it has published `newest`.
inline bool mayBeOverwritten(quint32 sequence, quint32 newest)
{
    return newest - sequence >= kJournalSlots - 1;
}

// Frame and reply bytes travel in words as wide as a plain store of the
// target (8 bytes on 64-bit targets, 4 on 32-bit ones).
using ByteWord = std::conditional_t<sizeof(void *) >= 8, quint64, quint32>;
constexpr int kByteWordSize = sizeof(ByteWord);
constexpr int kByteWords = TARVIK_JOURNAL_BYTES / kByteWordSize;
static_assert(TARVIK_JOURNAL_BYTES % kByteWordSize == 0, "whole words of bytes");
static_assert(std::atomic<ByteWord>::is_always_lock_free, "byte words are plain stores");

// The fields of an entry as the writer stores them. Those copied from a
// record where they lie side by side (Protocol, RW_VAR, COM_INFO) go in
// pairs, one word of bytes each on 64-bit targets, so that a pair costs one
// load and one store (the second field of RwFlag and of NodeId is a
// neighbour the reader leaves out). Those the writer computes go one by
// one: making two into a word costs more than a second store. The reader
// puts every field in its place in JOURNAL_ENTRY and derives size,
// sentKept, replyKept and flags from the lengths.
enum class JournalPair {
    SentReplyLen, // Protocol.sendLen, .replyLen: .sentLength, .replyLen
    Owner,        // RW_VAR.ownerKind, .ownerId
    RwFlag,       // RW_VAR.rwFlag (and .relayMode)
    NodeId,       // RW_VAR.nodeId (and .result)
    AreaAddress,  // RW_VAR.areaType, .address
    StationCount, // RW_VAR.station, .count
    Frames,       // COM_INFO.frameTotal, .frameIndex
    RetryLimit,   // COM_INFO.retryLimit, .retryCount (as the call leaves it)
};
constexpr int kJournalPairs = int(JournalPair::RetryLimit) + 1;
enum class JournalValue { Sequence, Exchange, Source, ReplyLength, Code, Result };
constexpr int kJournalValues = int(JournalValue::Result) + 1;
constexpr int kPairWords = 8 / kByteWordSize;

// Whether `second` follows `first` in their record with no gap, the way a
// pair is copied.
constexpr bool sideBySide(std::size_t first, std::size_t second)
{
    return second == first + 4;
}

// One entry of the ring. The writer leaves out the words of bytes after the
// kept ones. Aligned to 64 bytes, which makes its size a power of two (256
// bytes on 64-bit targets): a slot's address is then a shift of its index,
// and no slot shares a cache line with another.
struct alignas(64) JournalSlot {
    std::atomic<ByteWord> pairs[kJournalPairs * kPairWords] = {};
    std::atomic<quint32> values[kJournalValues] = {};
    std::atomic<ByteWord> sent[kByteWords] = {};
    std::atomic<ByteWord> reply[kByteWords] = {};
};

// The ring itself, a member of the instance (Tarvik::journal).
struct JournalRing {
    JournalSlot slots[kJournalSlots];
    std::atomic<quint32> newest{0}; // sequence number of the newest published entry
    // Number of the exchange in progress; written by the exchange thread
    // only. Beside newest, so that an entry's writer finds both from one
    // address.
    std::atomic<quint32> exchange{0};

    // Empties the journal, as it is at load: no other thread may use it
    // meanwhile. The first entry after it is sequence number 1 again. Only
    // the sequence marks go: a slot that marks no sequence number holds no
    // entry a reader asks for, so the old bytes left beside the marks are
    // never read.
    void clear()
    {
        for (JournalSlot &slot : slots)
            slot.values[int(JournalValue::Sequence)].store(0, std::memory_order_relaxed);
        newest.store(0, std::memory_order_relaxed);
        exchange.store(0, std::memory_order_relaxed);
    }
};

// Bytes of a frame or reply of this length the journal keeps.
inline int keptBytes(qint32 length)
{
    return length <= 0 ? 0 : length < TARVIK_JOURNAL_BYTES ? int(length) : TARVIK_JOURNAL_BYTES;
}

// Stores the 8 bytes at `pair`, two 32-bit fields side by side, as pair p.
inline void putPair(JournalSlot *slot, JournalPair p, const void *pair)
{
    // A load of its own for each word: a copy into an array of two words
    // goes through the stack on 32-bit ARM.
    const char *const bytes = static_cast<const char *>(pair);
    for (int i = 0; i < kPairWords; ++i) {
        ByteWord w;
        std::memcpy(&w, bytes + i * kByteWordSize, kByteWordSize);
        slot->pairs[int(p) * kPairWords + i].store(w, kWordStore);
    }
}

// Replaces the second field of pair p, keeping the first as stored: for the
// writer, after the field has changed in its record.
inline void putPairSecond(JournalSlot *slot, JournalPair p, quint32 second)
{
    ByteWord w[kPairWords];
    for (int i = 0; i < kPairWords; ++i)
        w[i] = slot->pairs[int(p) * kPairWords + i].load(std::memory_order_relaxed);
    std::memcpy(reinterpret_cast<unsigned char *>(w) + sizeof(quint32), &second, sizeof second);
    for (int i = 0; i < kPairWords; ++i)
        slot->pairs[int(p) * kPairWords + i].store(w[i], kWordStore);
}

// Stores one computed field.
inline void putValue(JournalSlot *slot, JournalValue v, quint32 value)
{
    slot->values[int(v)].store(value, kWordStore);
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
// `available` are at `bytes`, into words, one byte at a time: the plain
// form, which the other copies must match, and their path for kept bytes beyond the
// array's. Those are stored as 0, and so are the bytes of the last word
// after the kept ones; words after it are left alone.
void putBytesPlain(std::atomic<ByteWord> *words, const char *bytes, int available, qint32 length);

// The n bytes before `end` (0 < n <= kByteWordSize) as a word whose other
// bytes are 0, as partialWordPlain(end - n, n) gives them, from one load of
// the whole word before `end` shifted down: for the last bytes of a copy
// of at least a word, whose whole words before them are readable. Only on
// little-endian targets, where the bytes nearest `end` are the high ones.
constexpr bool kLittleEndian = Q_BYTE_ORDER == Q_LITTLE_ENDIAN;
inline ByteWord tailWord(const char *end, int n)
{
    ByteWord w;
    std::memcpy(&w, end - kByteWordSize, kByteWordSize);
    return w >> (8 * (kByteWordSize - n));
}

// The kept bytes of a frame or reply, as putBytesPlain stores them, with a
// load and a store a word (putFrameBytes and putReplyBytes below take the
// usual shapes of each inline first). This runs for the frame and the reply of every
// entry, and a copy of a variable number of bytes would be a call with a
// loop: the usual shapes go straight through instead. A long reply fills
// every word, and anything else of a word or more (a link request frame, a
// short reply) is whole words and one overlapping load for the rest. Kept
// bytes beyond the array's take the plain path.
void putBytesOfAnyLength(std::atomic<ByteWord> *words, const char *bytes, int available,
                         qint32 length);

// The one byte of a probe and of its ACK, two of every link exchange's
// four, as putBytesPlain stores it.
inline bool putOneByte(std::atomic<ByteWord> *words, const char *bytes, int available,
                       qint32 length)
{
    if (length != 1 || available < 1)
        return false;
    words[0].store(ByteWord(static_cast<unsigned char>(bytes[0])), kWordStore);
    return true;
}

// The kept bytes of a frame as putBytesPlain stores them, with a probe and a
// frame of one to two words (a link request) inline.
static_assert(TARVIK_JOURNAL_BYTES >= 2 * kByteWordSize,
              "the inline frame path stores two words of the kept bytes");
inline void putFrameBytes(std::atomic<ByteWord> *words, const char *bytes, int available,
                          qint32 length)
{
    if (putOneByte(words, bytes, available, length))
        return;
    if (kLittleEndian && length > kByteWordSize && length <= 2 * kByteWordSize &&
        length <= available) {
        ByteWord w;
        std::memcpy(&w, bytes, kByteWordSize);
        words[0].store(w, kWordStore);
        words[1].store(tailWord(bytes + length, length - kByteWordSize), kWordStore);
        return;
    }
    putBytesOfAnyLength(words, bytes, available, length);
}

// The kept bytes of a reply as putBytesPlain stores them, with an ACK and a
// reply that fills every word (a link read's data) inline.
inline void putReplyBytes(std::atomic<ByteWord> *words, const char *bytes, int available,
                          qint32 length)
{
    if (putOneByte(words, bytes, available, length))
        return;
    if (length >= TARVIK_JOURNAL_BYTES && available >= TARVIK_JOURNAL_BYTES) {
        putAllWords(words, bytes);
        return;
    }
    putBytesOfAnyLength(words, bytes, available, length);
}

// The slot's address, kept whole in a register on 32-bit ARM: without this,
// gcc for armhf folds each field's offset into the ring's address instead
// and spends an add on every store of an entry. x86-64 addressing takes both
// at no cost, and there the barrier would cost a few instructions.
inline JournalSlot *slotInRegister(JournalSlot *slot)
{
#if defined(__arm__)
    asm("" : "+r"(slot));
#endif
    return slot;
}

// Writes one entry: begin() hands out the slot of the next sequence number
// to fill, publish() makes it the newest entry. Exchange thread only; until
// then, readers do not look at the slot (they ask for published entries
// only), and those still copying the entry it held before see it as
// overwritten.
class JournalWriter
{
  public:
    explicit JournalWriter(JournalRing &ring) : ring_(ring) {}

    JournalSlot *begin()
    {
        sequence_ = ring_.newest.load(std::memory_order_relaxed) + 1;
        JournalSlot *const slot = slotInRegister(&ring_.slots[sequence_ % kJournalSlots]);
        // Release: no store into the slot is seen before the newest just
        // published, that of the entry before.
        fenceBeforeOverwrite();
        return slot;
    }

    JournalSlot *slot() const { return &ring_.slots[sequence_ % kJournalSlots]; }
    quint32 sequence() const { return sequence_; }

    void publish() const { ring_.newest.store(sequence_, std::memory_order_release); }

  private:
    JournalRing &ring_;
    quint32 sequence_; // set by begin()
};

} // namespace diag

#endif
