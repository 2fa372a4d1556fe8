/*
 * Parses a tool's arguments and answers help and version requests itself, leaving the exit to the
 * caller.
 */
#include "command_line.h"

#include "tarvik_version.h"
#include "usage_error.h"

#include <cstdio>

namespace tool_options
{

QString toolVersion()
{
    return QStringLiteral("%1.%2.%3")
        .arg(TARVIK_VERSION_MAJOR)
        .arg(TARVIK_VERSION_MINOR)
        .arg(TARVIK_VERSION_PATCH);
}

int parseCommandLine(QCommandLineParser &parser, const QStringList &arguments, const char *program,
                     const char *helpTail)
{
    // parse just reports a failure, where process would print the error and end the program.
    if (!parser.parse(arguments))
        return usageError(program, parser.errorText());
    // Tested before version, so help wins when both are given.
    if (parser.isSet("help")) {
        std::fputs(qPrintable(parser.helpText()), stdout);
        if (helpTail)
            std::fputs(helpTail, stdout);
        return -1;
    }
    if (parser.isSet("version")) {
        std::printf("%s %s\n", program, qPrintable(toolVersion()));
        return -1;
    }
    return 0;
}

} // namespace tool_options
