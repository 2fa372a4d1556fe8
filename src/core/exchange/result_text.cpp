// TarvikResultText: the words for a result code, one static string for each
// family, local and another node's. The families are recognised by
// outcomes::failureOf, the one reading of the code ranges, so the words
// cannot drift from the codes DataCom returns.
#include "core/exchange/outcomes.h"

const char *TarvikResultText(int code)
{
    switch (code) {
    case TARVIK_RESULT_RETRIED:
        return "reply failed, frame sent again";
    case TARVIK_RESULT_GOOD:
        return "good reply";
    case TARVIK_RESULT_GOOD_REMOTE:
        return "good reply to another node's request";
    case TARVIK_RESULT_UNKNOWN_OUTCOME:
        return "unknown outcome";
    default:
        break;
    }
    const bool remote = code > TARVIK_RESULT_REMOTE;
    switch (outcomes::failureOf(code)) {
    case outcomes::Rejected:
        return remote ? "reply rejected (framing, check sum or kind wrong), another node's request"
                      : "reply rejected (framing, check sum or kind wrong)";
    case outcomes::NoReply:
        return remote ? "nothing received, another node's request" : "nothing received";
    case outcomes::WrongLength:
        return remote ? "reply of the wrong length, another node's request"
                      : "reply of the wrong length";
    default:
        return "unknown result code";
    }
}
