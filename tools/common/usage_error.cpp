/*
 * Messages go to stderr in the local 8-bit encoding, and the returned status lets a caller print
 * and exit in one statement.
 */
#include "usage_error.h"

#include <cstdio>

namespace tool_options
{

int usageError(const char *program, const QString &message)
{
    std::fprintf(stderr, "%s: %s\nTry '%s --help'.\n", program, message.toLocal8Bit().constData(),
                 program);
    return kUsageStatus;
}

int inputError(const char *program, const QString &message)
{
    std::fprintf(stderr, "%s: %s\n", program, message.toLocal8Bit().constData());
    return kUsageStatus;
}

QString badValue(const QString &option, const QString &expected, const QString &text)
{
    // One arg call fills all three places at once, so a "%1" typed by the user stays as typed.
    return QStringLiteral("--%1: expected %2, not '%3'").arg(option, expected, text);
}

} // namespace tool_options
