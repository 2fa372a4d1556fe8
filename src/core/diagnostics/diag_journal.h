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
#include "tarvik_codes.h"
#include "tarvik_diagnostics.h"

#include <QtCore/QtGlobal>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#if defined(__x86_64__) && !defined(TARVIK_TSAN)
#include <emmintrin.h>
#endif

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
// pairs, one word of bytes each on 64-bit targets, and the pairs go two at
// a time, 16 bytes a store where the target has the moves (putBlock, and
// ReplyTrace's putFields on ARM); the second field of RwFlag and of NodeId
// is a neighbour the reader leaves out. Those the writer computes go one by
// one: making two into a word costs more than a second store. The reader
// puts every field in its place in JOURNAL_ENTRY and derives size,
// sentKept, replyKept, flags and result from the lengths and the code.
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
// The result of an entry is its code, but for a retried reply, whose result
// is TARVIK_RESULT_RETRIED: the code's word carries kRetriedMark then, and
// the reader derives the result, so that the usual entry stores one word for
// both. Codes are small and never negative (tarvik_codes.h), so the mark's
// bit is free.
enum class JournalValue { Sequence, Exchange, Source, ReplyLength, Code };
constexpr int kJournalValues = int(JournalValue::Code) + 1;
constexpr quint32 kRetriedMark = 0x80000000u;
static_assert(TARVIK_RESULT_UNKNOWN_OUTCOME < 0x10000 && TARVIK_RESULT_RETRIED == 0,
              "codes leave the retried mark's bit free; a retried entry's result is 0");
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
// newest and exchange come first, so that the writer reaches them and every
// slot from one address: on 32-bit ARM, the ring's offsets past the slots
// would each take two instructions to make.
struct JournalRing {
    std::atomic<quint32> newest{0}; // sequence number of the newest published entry
    // Number of the exchange in progress; written by the exchange thread
    // only. Beside newest, so that an entry's writer finds both from one
    // address.
    std::atomic<quint32> exchange{0};
    JournalSlot slots[kJournalSlots];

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

// The words of pair p and those after it.
inline std::atomic<ByteWord> *pairsAt(JournalSlot *slot, JournalPair p)
{
    return &slot->pairs[int(p) * kPairWords];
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

// Several words of a slot stored at once. A relaxed store of each word
// compiles to a plain store of its own; the entry's writer takes the
// target's wider moves instead: 16-byte stores on x86-64 (SSE2), and on
// 32-bit ARM doubleword loads and store-multiples of four words, with the
// offsets in the instructions. The reader does not need a word to be stored
// whole for its copy to be sound: a copy that read any part of an overwrite
// is refused by the sequence check, the fences ordering these stores as
// they order single ones (on ARM the release fence is a dmb before them; on
// x86-64 stores stay in program order). They are inline assembly, outside
// the compiler's model of atomics, so that it neither splits nor merges
// them; the memory operands say which bytes each reads and writes.
// ThreadSanitizer builds, which see no assembly, and other targets store
// word by word.
#if defined(__x86_64__) && !defined(TARVIK_TSAN)
#define TARVIK_JOURNAL_SSE2 1
#elif defined(__arm__) && !defined(TARVIK_TSAN)
#define TARVIK_JOURNAL_ARM_MULTIPLE 1
#endif

// The bytes an assembly block reads or writes, as its memory operands name
// them: of a type that may alias any other, as characters do, so that the
// compiler orders the block with every access of those bytes (the atomic
// words' included).
template <int N> struct __attribute__((__may_alias__)) Bytes {
    unsigned char b[N];
};
// Complete before any block names them: clang takes a memory operand only
// of a complete type, and a class template named through a pointer cast
// alone is not instantiated yet.
static_assert(sizeof(Bytes<16>) == 16 &&
                  sizeof(Bytes<TARVIK_JOURNAL_BYTES>) == TARVIK_JOURNAL_BYTES,
              "the blocks' sizes");

// The 16 bytes at `words` from the 8 at `low` and the 8 at `high`.
inline void putBlock(std::atomic<ByteWord> *words, const void *low, const void *high)
{
#if defined(TARVIK_JOURNAL_SSE2)
    __m128i v = _mm_loadl_epi64(static_cast<const __m128i *>(low));
    v = _mm_castpd_si128(_mm_loadh_pd(_mm_castsi128_pd(v), static_cast<const double *>(high)));
    asm volatile("movups %1, %0" : "=m"(*reinterpret_cast<Bytes<16> *>(words)) : "x"(v));
#else
    const char *const l = static_cast<const char *>(low);
    const char *const h = static_cast<const char *>(high);
    for (int i = 0; i < 8 / kByteWordSize; ++i) {
        ByteWord w;
        std::memcpy(&w, l + i * kByteWordSize, kByteWordSize);
        words[i].store(w, kWordStore);
        std::memcpy(&w, h + i * kByteWordSize, kByteWordSize);
        words[8 / kByteWordSize + i].store(w, kWordStore);
    }
#endif
}

// The 16 bytes at `words` from the 16 at `bytes`.
inline void putBlock(std::atomic<ByteWord> *words, const void *bytes)
{
#if defined(TARVIK_JOURNAL_SSE2)
    const __m128i v = _mm_loadu_si128(static_cast<const __m128i *>(bytes));
    asm volatile("movups %1, %0" : "=m"(*reinterpret_cast<Bytes<16> *>(words)) : "x"(v));
#else
    const char *const b = static_cast<const char *>(bytes);
    putBlock(words, b, b + 8);
#endif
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

// Stores every word of a slot's byte array from `bytes`, one word at a time.
template <int I = 0>
inline void putAllWordsOneByOne(std::atomic<ByteWord> *words, const char *bytes)
{
    if constexpr (I < kByteWords) {
        ByteWord w;
        std::memcpy(&w, bytes + I * kByteWordSize, kByteWordSize);
        words[I].store(w, kWordStore);
        putAllWordsOneByOne<I + 1>(words, bytes);
    }
}

// Stores every word of a slot's byte array from `bytes`, with no count to
// compare against: 16 bytes at a time on x86-64, and on 32-bit ARM four
// words at a time from a 4-aligned address (a load-multiple faults on any
// other; single loads take any).
static_assert(TARVIK_JOURNAL_BYTES == 64, "the kept bytes are four blocks of 16");
inline void putAllWords(std::atomic<ByteWord> *words, const char *bytes)
{
#if defined(TARVIK_JOURNAL_SSE2)
    for (int i = 0; i < TARVIK_JOURNAL_BYTES / 16; ++i)
        putBlock(words + i * (16 / kByteWordSize), bytes + i * 16);
#elif defined(TARVIK_JOURNAL_ARM_MULTIPLE)
    if ((reinterpret_cast<std::uintptr_t>(bytes) & 3u) != 0) {
        putAllWordsOneByOne(words, bytes);
        return;
    }
    const char *from = bytes;
    std::atomic<ByteWord> *to = words;
    asm volatile("ldm %0!, {r0, r1, r2, r3}\n\t"
                 "stm %1!, {r0, r1, r2, r3}\n\t"
                 "ldm %0!, {r0, r1, r2, r3}\n\t"
                 "stm %1!, {r0, r1, r2, r3}\n\t"
                 "ldm %0!, {r0, r1, r2, r3}\n\t"
                 "stm %1!, {r0, r1, r2, r3}\n\t"
                 "ldm %0!, {r0, r1, r2, r3}\n\t"
                 "stm %1!, {r0, r1, r2, r3}"
                 : "+r"(from), "+r"(to),
                   "=m"(*reinterpret_cast<Bytes<TARVIK_JOURNAL_BYTES> *>(words))
                 : "m"(*reinterpret_cast<const Bytes<TARVIK_JOURNAL_BYTES> *>(bytes))
                 : "r0", "r1", "r2", "r3");
#else
    putAllWordsOneByOne(words, bytes);
#endif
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
// four, as putBytesPlain stores it. Two tests, each a compare and a branch:
// folded into one condition, they cost more on 32-bit ARM.
inline bool putOneByte(std::atomic<ByteWord> *words, const char *bytes, int available,
                       qint32 length)
{
    if (length != 1)
        return false;
    if (available < 1)
        return false;
    words[0].store(ByteWord(static_cast<unsigned char>(bytes[0])), kWordStore);
    return true;
}

// The kept bytes of a frame as putBytesPlain stores them, with a probe and a
// frame of more than a word up to 16 bytes (a link request, 11) inline:
// whole words, then the last bytes from one load ending at the frame's end.
constexpr int kInlineFrameBytes = 16;
static_assert(TARVIK_JOURNAL_BYTES >= kInlineFrameBytes,
              "the inline frame path stores 16 bytes of the kept ones at most");
inline void putFrameBytes(std::atomic<ByteWord> *words, const char *bytes, int available,
                          qint32 length)
{
    if (putOneByte(words, bytes, available, length))
        return;
    // One unsigned compare for the range of lengths.
    if (kLittleEndian &&
        quint32(length - kByteWordSize - 1) < quint32(kInlineFrameBytes - kByteWordSize)) {
        if (length <= available) {
            ByteWord w;
            std::memcpy(&w, bytes, kByteWordSize);
            words[0].store(w, kWordStore);
            // The word that holds the last byte: 1 on 64-bit targets, 1 to 3
            // on 32-bit ones; those before it are whole.
            const int last = (int(length) - 1) / kByteWordSize;
            if constexpr (kInlineFrameBytes / kByteWordSize > 2) {
                if (last >= 2) {
                    std::memcpy(&w, bytes + kByteWordSize, kByteWordSize);
                    words[1].store(w, kWordStore);
                }
                if constexpr (kInlineFrameBytes / kByteWordSize > 3) {
                    if (last >= 3) {
                        std::memcpy(&w, bytes + 2 * kByteWordSize, kByteWordSize);
                        words[2].store(w, kWordStore);
                    }
                }
            }
            words[last].store(tailWord(bytes + length, int(length) - last * kByteWordSize),
                              kWordStore);
            return;
        }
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

// An address kept whole in a register on 32-bit ARM, that of the ring or of
// a slot: without this, gcc for armhf folds each field's offset into the
// instance's address instead and spends an add (or two, past the reach of
// an offset) on every access of an entry. x86-64 addressing takes both at
// no cost, and there the barrier would cost a few instructions.
template <typename T> inline T *inRegister(T *p)
{
#if defined(__arm__)
    asm("" : "+r"(p));
#endif
    return p;
}

// Writes one entry: begin() hands out the slot of the next sequence number
// to fill, publish() makes it the newest entry. Exchange thread only; until
// then, readers do not look at the slot (they ask for published entries
// only), and those still copying the entry it held before see it as
// overwritten.
class JournalWriter
{
  public:
    explicit JournalWriter(JournalRing &ring) : ring_(*inRegister(&ring)) {}

    JournalRing &ring() const { return ring_; }

    JournalSlot *begin()
    {
        sequence_ = ring_.newest.load(std::memory_order_relaxed) + 1;
        JournalSlot *const slot = inRegister(&ring_.slots[sequence_ % kJournalSlots]);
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
