#include "result_words.h"

#include "core/outcomes.h"

// The words are the driver's own (core/outcomes.h).

bool isGoodResult(int code)
{
    return outcomes::isGood(code);
}

QString resultMeaning(int code)
{
    return QString::fromLatin1(outcomes::resultName(code));
}

QString callbackMeaning(int status)
{
    return QString::fromLatin1(outcomes::callbackStatusName(status));
}
