/** @file tarvik_codes.h
 * @brief The driver's numbers with names: the result codes DataCom()
 * returns in RW_VAR::result, the statuses of the one-shot read callback,
 * the source of a journal entry, and the words for a result code.
 *
 * Plain C: the constants are int macros (32 bits on every supported
 * target), usable in a switch and in preprocessor tests alike, and
 * TarvikResultText() has C linkage. The numbers are those of the tables
 * of tarvik.h (@ref tarvik_result_codes "Result codes",
 * @ref tarvik_callback_statuses "Callback statuses") and never change.
 *
 * @par Result codes
 * | code | constant | meaning |
 * |---|---|---|
 * | 0 | TARVIK_RESULT_RETRIED | the reply failed; the same frame will be sent again |
 * | 1 | TARVIK_RESULT_GOOD | good reply to a request of this panel's node |
 * | 100 | TARVIK_RESULT_GOOD_REMOTE | good reply to another node's request |
 * | 11..22 | TARVIK_RESULT_REJECTED_BASE + k | dropped: reply rejected |
 * | 41..52 | TARVIK_RESULT_NO_REPLY_BASE + k | dropped: nothing received |
 * | 71..82 | TARVIK_RESULT_WRONG_LENGTH_BASE + k | dropped: reply of the wrong length |
 * | 111..122, 141..152, 171..182 | the above + TARVIK_RESULT_REMOTE | the same, for another node |
 *
 * k runs from 1 to TARVIK_RESULT_OWNER_STEPS: RW_VAR::ownerKind + 1 for
 * owner kinds 0 to 11, and 1 for any other owner kind. The first and last
 * code of each family have names of their own (TARVIK_RESULT_NO_REPLY_FIRST,
 * TARVIK_RESULT_NO_REPLY_LAST, ...), so that a host can test a family with
 * two comparisons:
 *
 * @code
 * const int local = r->result > TARVIK_RESULT_REMOTE ? r->result - TARVIK_RESULT_REMOTE
 *                                                    : r->result;
 * if (local >= TARVIK_RESULT_NO_REPLY_FIRST && local <= TARVIK_RESULT_NO_REPLY_LAST)
 *     ... the exchange was dropped: nothing received ...
 * @endcode
 *
 * The entry point carries the symbol version TARVIK_1.1.
 */
#ifndef TARVIK_CODES_H
#define TARVIK_CODES_H

/** @name Result codes (RW_VAR::result) */
///@{

/** The reply failed and retries are left: ComCommunication() gives the
   same frame again. */
#define TARVIK_RESULT_RETRIED 0
/** Good reply to a request of this panel's node (or the exchange goes on:
   the probe was acknowledged). */
#define TARVIK_RESULT_GOOD 1
/** Good reply to another node's request (RW_VAR::nodeId not
   COM_INFO::localNode); nothing is stored. */
#define TARVIK_RESULT_GOOD_REMOTE 100
/** Added to every code of another node's request (its good code and its
   failure codes alike). */
#define TARVIK_RESULT_REMOTE 100
/** The failure codes' k runs from 1 to this: owner kinds 0 to 11. */
#define TARVIK_RESULT_OWNER_STEPS 12

/** Base of the codes of a dropped exchange whose last reply was rejected
   (framing, check sum or frame kind wrong): base + k. */
#define TARVIK_RESULT_REJECTED_BASE 10
/** First code of a rejected reply: owner kind 0 (or one outside 0..11). */
#define TARVIK_RESULT_REJECTED_FIRST (TARVIK_RESULT_REJECTED_BASE + 1)
/** Last code of a rejected reply: owner kind 11. */
#define TARVIK_RESULT_REJECTED_LAST (TARVIK_RESULT_REJECTED_BASE + TARVIK_RESULT_OWNER_STEPS)

/** Base of the codes of a dropped exchange whose last reply did not come:
   base + k. */
#define TARVIK_RESULT_NO_REPLY_BASE 40
/** First code of nothing received: owner kind 0 (or one outside 0..11). */
#define TARVIK_RESULT_NO_REPLY_FIRST (TARVIK_RESULT_NO_REPLY_BASE + 1)
/** Last code of nothing received: owner kind 11. */
#define TARVIK_RESULT_NO_REPLY_LAST (TARVIK_RESULT_NO_REPLY_BASE + TARVIK_RESULT_OWNER_STEPS)

/** Base of the codes of a dropped exchange whose last reply had the wrong
   length: base + k. */
#define TARVIK_RESULT_WRONG_LENGTH_BASE 70
/** First code of a reply of the wrong length: owner kind 0 (or one outside
   0..11). */
#define TARVIK_RESULT_WRONG_LENGTH_FIRST (TARVIK_RESULT_WRONG_LENGTH_BASE + 1)
/** Last code of a reply of the wrong length: owner kind 11. */
#define TARVIK_RESULT_WRONG_LENGTH_LAST                                                            \
    (TARVIK_RESULT_WRONG_LENGTH_BASE + TARVIK_RESULT_OWNER_STEPS)

/** What GetDriverReturnValue() (tarvik_internal.h) gives for an outcome
   outside 0..7. DataCom() never returns it. */
#define TARVIK_RESULT_UNKNOWN_OUTCOME 200

///@}

/** @name Callback statuses (the fourth argument of the CallBackFunc) */
///@{

/** Every queued block of the owner's one-shot read completed with a good
   reply. */
#define TARVIK_CALLBACK_DONE 1
/** The owner's one-shot read failed: its exchange was dropped, its blocks
   were purged after another exchange was dropped, it cannot be framed, or
   it was not taken whole. */
#define TARVIK_CALLBACK_FAILED 2

///@}

/** @name Sources of a request (JOURNAL_ENTRY::source, tarvik_diagnostics.h) */
///@{

/** The cyclic read list. */
#define TARVIK_SOURCE_READ_LIST 0
/** The write queue. */
#define TARVIK_SOURCE_WRITES 1
/** The one-shot read queue. */
#define TARVIK_SOURCE_ONCE 2

///@}

#ifdef __cplusplus
extern "C" {
#endif

/** The words for a result code, in the style of strerror().
 *
 * The words name the family of the code and whether it is another node's
 * request; they do not name the owner kind (k), which a host that needs it
 * reads from the code itself (code - base, after taking off
 * TARVIK_RESULT_REMOTE). They are the words the reference host prints
 * beside the number, e.g. "nothing received (code 43)".
 *
 * | code | words |
 * |---|---|
 * | TARVIK_RESULT_RETRIED | "reply failed, frame sent again" |
 * | TARVIK_RESULT_GOOD | "good reply" |
 * | TARVIK_RESULT_GOOD_REMOTE | "good reply to another node's request" |
 * | 11..22 | "reply rejected (framing, check sum or kind wrong)" |
 * | 41..52 | "nothing received" |
 * | 71..82 | "reply of the wrong length" |
 * | 111..122, 141..152, 171..182 | the same, followed by ", another node's request" |
 * | TARVIK_RESULT_UNKNOWN_OUTCOME | "unknown outcome" |
 * | any other number | "unknown result code" |
 *
 * Callback statuses have no words here: their numbers are those of result
 * codes (TARVIK_CALLBACK_DONE has the number of TARVIK_RESULT_GOOD).
 *
 * Takes no lock and reads no state: it may be called from any thread at
 * any time, before SetComInfo() and from inside the callback included.
 *
 * @param code a result code, as RW_VAR::result or JOURNAL_ENTRY::code
 *             carry it; any int.
 * @return a static, NUL-terminated ASCII string that lives as long as the
 *         library is loaded; never null. The host must not modify or free
 *         it.
 */
const char *TarvikResultText(int code);

#ifdef __cplusplus
}
#endif

#endif
