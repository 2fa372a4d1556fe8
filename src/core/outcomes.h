// The driver's one vocabulary of outcomes: where an exchange's request came
// from, how a reply was judged, the result codes DataCom returns, the
// statuses of the one-shot read callback, and what a drop purged; with the
// words that name each. Header only and free of the instance, so that the
// reference host takes its words from here too.
#ifndef TARVIK_CORE_OUTCOMES_H
#define TARVIK_CORE_OUTCOMES_H

namespace outcomes
{

// Where the request of the exchange under way came from (PLC_driver.source).
enum Source { FromReadList = 0, FromWriteQueue = 1, FromOnceQueue = 2 };

// The words of a source: as the host's journal view prints it, and as a
// key of machine-read output (JSON).
struct SourceWords {
    const char *name;
    const char *key;
};

// The words of source, null for a number that names no source.
inline const SourceWords *sourceWords(int source)
{
    static constexpr SourceWords words[] = {
        {"read list", "read_list"}, // FromReadList
        {"write", "write"},         // FromWriteQueue
        {"one-shot", "one_shot"},   // FromOnceQueue
    };
    return source >= FromReadList && source <= FromOnceQueue ? &words[source] : nullptr;
}

// How one reply was judged, as GetDriverReturnValue takes it; another
// node's outcomes follow at RemoteOffset.
enum Outcome { Good = 0, Rejected = 1, NoReply = 2, WrongLength = 3, RemoteOffset = 4 };

// Result codes. A failure's code is its base plus k = ownerKind + 1 (1..12,
// 1 for an owner kind outside 0..11); another node's request adds 100.
constexpr int kRetried = 0;   // the reply failed; the same frame is sent again
constexpr int kGoodLocal = 1; // good reply to a request of this node
constexpr int kGoodRemote = 100;
constexpr int kRemoteCodes = 100; // added to the codes of another node's request
constexpr int kRejectedBase = 10;
constexpr int kNoReplyBase = 40;
constexpr int kWrongLengthBase = 70;
constexpr int kOwnerSteps = 12;      // k runs 1..kOwnerSteps
constexpr int kUnknownOutcome = 200; // GetDriverReturnValue of an outcome outside 0..7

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

// What a result code says, as the host prints it beside the number.
inline const char *resultName(int code)
{
    switch (code) {
    case kRetried:
        return "reply failed, frame sent again";
    case kGoodLocal:
        return "good reply";
    case kGoodRemote:
        return "good reply to another node's request";
    default:
        break;
    }
    const bool remote = code > kRemoteCodes;
    switch (failureOf(code)) {
    case Rejected:
        return remote ? "reply rejected (framing, check sum or kind wrong), another node's request"
                      : "reply rejected (framing, check sum or kind wrong)";
    case NoReply:
        return remote ? "nothing received, another node's request" : "nothing received";
    case WrongLength:
        return remote ? "reply of the wrong length, another node's request"
                      : "reply of the wrong length";
    default:
        return "unknown code";
    }
}

// Statuses of the one-shot read callback: every block of the owner's read
// completed with a good reply, or the read failed.
constexpr int kOnceDone = 1;
constexpr int kOnceFailed = 2;

inline const char *callbackStatusName(int status)
{
    switch (status) {
    case kOnceDone:
        return "read done";
    case kOnceFailed:
        return "read failed: its exchange was dropped, it was purged after another was dropped, "
               "or it cannot be framed";
    default:
        return "unknown status";
    }
}

// What a dropped exchange took out of the queues besides its own request.
struct Purged {
    int writes = 0;
    int onceReads = 0;
};

} // namespace outcomes

#endif
