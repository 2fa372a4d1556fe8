// The driver's one vocabulary of outcomes: where an exchange's request came
// from, how a reply was judged, the result codes DataCom returns, the
// statuses of the one-shot read callback, and what a drop purged. The
// numbers a host sees are those of the public header (tarvik_codes.h),
// defined there once; their words are TarvikResultText's (result_text.cpp).
#ifndef TARVIK_CORE_OUTCOMES_H
#define TARVIK_CORE_OUTCOMES_H

#include "tarvik_codes.h"

namespace outcomes
{

// Where the request of the exchange under way came from (Tarvik::source,
// JOURNAL_ENTRY.source).
enum Source {
    FromReadList = TARVIK_SOURCE_READ_LIST,
    FromWriteQueue = TARVIK_SOURCE_WRITES,
    FromOnceQueue = TARVIK_SOURCE_ONCE
};

// How one reply was judged, as GetDriverReturnValue takes it; another
// node's outcomes follow at RemoteOffset.
enum Outcome { Good = 0, Rejected = 1, NoReply = 2, WrongLength = 3, RemoteOffset = 4 };

// Result codes. A failure's code is its base plus k = ownerKind + 1 (1..12,
// 1 for an owner kind outside 0..11); another node's request adds 100.
constexpr int kRetried = TARVIK_RESULT_RETRIED; // the reply failed; the same frame is sent again
constexpr int kGoodLocal = TARVIK_RESULT_GOOD;  // good reply to a request of this node
constexpr int kGoodRemote = TARVIK_RESULT_GOOD_REMOTE;
constexpr int kRemoteCodes = TARVIK_RESULT_REMOTE; // added to the codes of another node's request
constexpr int kRejectedBase = TARVIK_RESULT_REJECTED_BASE;
constexpr int kNoReplyBase = TARVIK_RESULT_NO_REPLY_BASE;
constexpr int kWrongLengthBase = TARVIK_RESULT_WRONG_LENGTH_BASE;
constexpr int kOwnerSteps = TARVIK_RESULT_OWNER_STEPS; // k runs 1..kOwnerSteps
// GetDriverReturnValue of an outcome outside 0..7.
constexpr int kUnknownOutcome = TARVIK_RESULT_UNKNOWN_OUTCOME;

// The base of the failure codes of an outcome (Rejected, NoReply or
// WrongLength, local or RemoteOffset later); -1 for a good or unknown one.
constexpr int failureBase(int outcome)
{
    const bool remote = outcome >= RemoteOffset;
    const int local = remote ? outcome - RemoteOffset : outcome;
    const int base = local == Rejected      ? kRejectedBase
                     : local == NoReply     ? kNoReplyBase
                     : local == WrongLength ? kWrongLengthBase
                                            : -1;
    return base < 0 || outcome > RemoteOffset + WrongLength ? -1
                                                            : base + (remote ? kRemoteCodes : 0);
}

constexpr bool isGood(int code)
{
    return code == kGoodLocal || code == kGoodRemote;
}

// The failure a dropped exchange's code names: Rejected, NoReply or
// WrongLength; Good for any code that names no failure.
constexpr Outcome failureOf(int code)
{
    const int local = code > kRemoteCodes ? code - kRemoteCodes : code;
    if (local > kRejectedBase && local <= kRejectedBase + kOwnerSteps)
        return Rejected;
    if (local > kNoReplyBase && local <= kNoReplyBase + kOwnerSteps)
        return NoReply;
    if (local > kWrongLengthBase && local <= kWrongLengthBase + kOwnerSteps)
        return WrongLength;
    return Good;
}

// Statuses of the one-shot read callback: every block of the owner's read
// completed with a good reply, or the read failed.
constexpr int kOnceDone = TARVIK_CALLBACK_DONE;
constexpr int kOnceFailed = TARVIK_CALLBACK_FAILED;

// What a dropped exchange took out of the queues besides its own request.
struct Purged {
    int writes = 0;
    int onceReads = 0;
};

} // namespace outcomes

#endif
