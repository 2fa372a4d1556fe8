// The driver's numbers in words: the result codes DataCom returns and the
// statuses of the one-shot read callback, as the host prints them beside
// the numbers ("dropped: nothing received (code 42)").
#ifndef TARVIK_HOST_RESULT_WORDS_H
#define TARVIK_HOST_RESULT_WORDS_H

#include <QtCore/QString>

// What a result code says: "good reply", "reply failed, frame sent again"
// (0); for the codes of a dropped exchange what failed: "nothing received",
// "reply of the wrong length", "reply rejected (framing, check sum or kind
// wrong)", with ", another node's request" for the 100s; "unknown code".
QString resultMeaning(int code);

// Whether a result code is a good reply (1, or 100 for another node).
bool isGoodResult(int code);

// "read done", "read failed (dropped, purged, or it cannot be framed)".
QString callbackMeaning(int status);

#endif
