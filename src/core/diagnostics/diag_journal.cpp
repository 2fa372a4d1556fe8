#include "core/diagnostics/diag_journal.h"

#include "core/diagnostics/diag_record.h"
#include "core/instance/entry_work.h"
#include "core/instance/tarvik.h"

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

static_assert((sizeof(JournalSlot) & (sizeof(JournalSlot) - 1)) == 0,
              "a slot's address is a shift of its index");

namespace
{

void loadFields(const JournalSlot &slot, JOURNAL_ENTRY &e)
{
    quint32 f[kJournalPairs][2];
    for (int i = 0; i < kJournalPairs * kPairWords; ++i) {
        const ByteWord w = slot.pairs[i].load(kWordLoad);
        std::memcpy(reinterpret_cast<unsigned char *>(f) + kByteWordSize * i, &w, kByteWordSize);
    }
    quint32 v[kJournalValues];
    for (int i = 0; i < kJournalValues; ++i)
        v[i] = slot.values[i].load(kWordLoad);
    e.sequence = v[int(JournalValue::Sequence)] - sequenceMark(0);
    e.exchange = v[int(JournalValue::Exchange)];
    e.source = qint32(v[int(JournalValue::Source)]);
    e.replyLength = qint32(v[int(JournalValue::ReplyLength)]);
    const quint32 code = v[int(JournalValue::Code)];
    e.code = qint32(code & ~kRetriedMark);
    e.result = (code & kRetriedMark) != 0 ? TARVIK_RESULT_RETRIED : e.code;
    e.sentLength = qint32(f[int(JournalPair::SentReplyLen)][0]);
    e.replyLen = qint32(f[int(JournalPair::SentReplyLen)][1]);
    e.ownerKind = qint32(f[int(JournalPair::Owner)][0]);
    e.ownerId = qint32(f[int(JournalPair::Owner)][1]);
    e.rwFlag = qint32(f[int(JournalPair::RwFlag)][0]);
    e.nodeId = qint32(f[int(JournalPair::NodeId)][0]);
    e.areaType = qint32(f[int(JournalPair::AreaAddress)][0]);
    e.address = qint32(f[int(JournalPair::AreaAddress)][1]);
    e.station = qint32(f[int(JournalPair::StationCount)][0]);
    e.count = qint32(f[int(JournalPair::StationCount)][1]);
    e.frameTotal = qint32(f[int(JournalPair::Frames)][0]);
    e.frameIndex = qint32(f[int(JournalPair::Frames)][1]);
    e.retryLimit = qint32(f[int(JournalPair::RetryLimit)][0]);
    e.retryCount = qint32(f[int(JournalPair::RetryLimit)][1]);
}

void loadBytes(const std::atomic<ByteWord> *words, uint8_t *bytes, int count)
{
    for (int i = 0; i < count; i += kByteWordSize, ++words) {
        const ByteWord w = words->load(kWordLoad);
        std::memcpy(bytes + i, &w, kByteWordSize);
    }
}

// Copies the published entry with this sequence number out of its slot;
// false when the slot may have been overwritten during the copy or holds
// another entry.
bool readEntry(const JournalRing &ring, quint32 sequence, JOURNAL_ENTRY &out)
{
    const JournalSlot &slot = ring.slots[sequence % kJournalSlots];
    std::memset(&out, 0, sizeof out);
    loadFields(slot, out);
    // The kept counts come from the lengths in the copy itself: a torn copy
    // fails the check below, and keptBytes keeps even a torn length inside
    // the arrays.
    const int sentKept = keptBytes(out.sentLength);
    const int replyKept = keptBytes(out.replyLength);
    loadBytes(slot.sent, out.sent, sentKept);
    loadBytes(slot.reply, out.reply, replyKept);
    // Acquire: the load of newest below is not done before the copy above.
    fenceBeforeNewestCheck();
    if (mayBeOverwritten(sequence, ring.newest.load(std::memory_order_relaxed)) ||
        out.sequence != sequence)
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

namespace entry
{

int exchangeJournal(const Tarvik &d, JOURNAL_ENTRY *entries, int capacity)
{
    if (!entries || capacity < 1)
        return 0;
    const quint32 stride = diag::hostSize(entries);
    const quint32 filled = diag::filledSize(stride, sizeof(JOURNAL_ENTRY));
    if (filled == 0)
        return 0;

    const diag::JournalRing &ring = d.journal;
    // Entries not yet written, early on, end the copy as overwritten ones
    // do: their slots do not hold their sequence numbers.
    const quint32 newest = ring.newest.load(std::memory_order_acquire);
    quint32 wanted = diag::kJournalEntries;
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
        if (!diag::readEntry(ring, newest - k, entry))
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

} // namespace entry

extern "C" int GetExchangeJournal(JOURNAL_ENTRY *entries, int capacity)
{
    return entry::exchangeJournal(PLC_driver, entries, capacity);
}
