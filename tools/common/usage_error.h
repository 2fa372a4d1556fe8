// How the tools say that their command line or an input file cannot be used:
// one line "PROGRAM: message" on stderr, for a command line followed by
// "Try 'PROGRAM --help'.", and exit status 2.
#ifndef TARVIK_TOOLS_USAGE_ERROR_H
#define TARVIK_TOOLS_USAGE_ERROR_H

#include <QtCore/QString>

namespace tool_options
{

constexpr int kUsageStatus = 2;

// Prints the message and the hint; returns kUsageStatus.
int usageError(const char *program, const QString &message);
// A file that cannot be used: the message names it; returns kUsageStatus.
int inputError(const char *program, const QString &message);

// "--NAME: expected WHAT, not 'TEXT'", the message of a bad option value.
QString badValue(const QString &option, const QString &expected, const QString &text);

} // namespace tool_options

#endif
