// The driver's numbers in words: the result codes DataCom returns, the
// statuses of the one-shot read callback and the sources of a journal
// entry, as the host prints them beside the numbers ("dropped: nothing
// received (code 42)"). The numbers are the public header's
// (tarvik_codes.h); a result code's words are the library's own
// (TarvikResultText), the others the host's.
#ifndef TARVIK_HOST_RESULT_WORDS_H
#define TARVIK_HOST_RESULT_WORDS_H

#include "tarvik_codes.h"

#include <QtCore/QString>

// Takes the loaded library's TarvikResultText for resultMeaning. The host
// never links the library, so the words come through the pointer its
// DriverApi resolved; called once the library is loaded, before any thread
// asks for words.
void useResultText(const char *(*resultText)(int code));

// What a result code says, in the library's words: "good reply", "reply
// failed, frame sent again" (0); for the codes of a dropped exchange what
// failed: "nothing received", "reply of the wrong length", "reply rejected
// (framing, check sum or kind wrong)", with ", another node's request" for
// the 100s; "unknown result code". Before useResultText, "code N (no
// driver loaded)".
QString resultMeaning(int code);

// Whether a result code is a good reply (1, or 100 for another node).
bool isGoodResult(int code);

// "read done", "read failed: its exchange was dropped, it was purged after
// another was dropped, or it cannot be framed"; "unknown status".
QString callbackMeaning(int status);

// The words of a journal entry's source: as the journal view prints it, and
// as a key of machine-read output (JSON).
struct SourceWords {
    const char *name;
    const char *key;
};

// The words of source (TARVIK_SOURCE_...), null for a number that names no
// source.
const SourceWords *sourceWords(int source);

#endif
