#include "result_words.h"

namespace
{

// The failure codes are a base for the kind of failure plus k = ownerKind
// + 1 (1..12), with 100 added for another node's request.
struct FailureKind {
    int base;
    const char *meaning;
};

const FailureKind failureKinds[] = {
    {10, "reply rejected (framing, check sum or kind wrong)"},
    {40, "nothing received"},
    {70, "reply of the wrong length"},
};

} // namespace

bool isGoodResult(int code)
{
    return code == 1 || code == 100;
}

QString resultMeaning(int code)
{
    switch (code) {
    case 0:
        return QStringLiteral("reply failed, frame sent again");
    case 1:
        return QStringLiteral("good reply");
    case 100:
        return QStringLiteral("good reply to another node's request");
    default:
        break;
    }
    const bool remote = code > 100;
    const int local = remote ? code - 100 : code;
    for (const FailureKind &kind : failureKinds) {
        if (local > kind.base && local <= kind.base + 12) {
            QString text = QLatin1String(kind.meaning);
            if (remote)
                text += QStringLiteral(", another node's request");
            return text;
        }
    }
    return QStringLiteral("unknown code");
}

QString callbackMeaning(int status)
{
    switch (status) {
    case 1:
        return QStringLiteral("read done");
    case 2:
        return QStringLiteral("read failed: its exchange was dropped, it was purged after another "
                              "was dropped, or it cannot be framed");
    default:
        return QStringLiteral("unknown status");
    }
}
