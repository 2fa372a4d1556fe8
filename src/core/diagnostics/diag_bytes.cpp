// The journal's copies of frame and reply bytes into a slot that are not
// inline (diag_journal.h): the plain one and the one for lengths other than
// the usual. A file of their own, so that the test comparing the two over
// every input builds them from the same source.
#include "core/diagnostics/diag_journal.h"

#include <QtCore/QtGlobal>

#include <atomic>
#include <cstring>

namespace diag
{

void putBytesPlain(std::atomic<ByteWord> *words, const char *bytes, int available, qint32 length)
{
    const int kept = keptBytes(length);
    const int n = qMax(qMin(available, kept), 0);
    for (int i = 0; i < kept; i += kByteWordSize, ++words) {
        const int here = qBound(0, n - i, kByteWordSize);
        ByteWord w = 0;
        if (here > 0)
            std::memcpy(&w, bytes + i, std::size_t(here));
        words->store(w, kWordStore);
    }
}

void putBytesOfAnyLength(std::atomic<ByteWord> *words, const char *bytes, int available,
                         qint32 length)
{
    const int kept = keptBytes(length);
    if (kept > available) {
        putBytesPlain(words, bytes, available, length);
    } else if (kept == TARVIK_JOURNAL_BYTES) {
        putAllWords(words, bytes);
    } else if (kept >= kByteWordSize && kLittleEndian) {
        const int whole = kept / kByteWordSize;
        const int rest = kept % kByteWordSize;
        putWholeWords(words, bytes, whole);
        if (rest != 0)
            words[whole].store(tailWord(bytes + kept, rest), kWordStore);
    } else if (kept > 0) {
        const int whole = kept / kByteWordSize;
        const int rest = kept % kByteWordSize;
        putWholeWords(words, bytes, whole);
        if (rest != 0)
            words[whole].store(partialWord(bytes + whole * kByteWordSize, rest), kWordStore);
    }
}

} // namespace diag
