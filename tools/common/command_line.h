// The first step of every tool's command line: parse it, and answer --help
// and --version. Unknown options and missing values are usage errors.
#ifndef TARVIK_TOOLS_COMMAND_LINE_H
#define TARVIK_TOOLS_COMMAND_LINE_H

#include <QtCore/QCommandLineParser>
#include <QtCore/QString>
#include <QtCore/QStringList>

namespace tool_options
{

// The tools' version: the driver headers' version, which the packages share.
QString toolVersion();

// Parses arguments with parser (whose options are all added). Returns 0 to
// go on; -1 when --help (followed by helpTail, if any) or "PROGRAM VERSION"
// for --version was printed, and the tool should exit 0; kUsageStatus after
// a usage error was printed.
int parseCommandLine(QCommandLineParser &parser, const QStringList &arguments, const char *program,
                     const char *helpTail = nullptr);

} // namespace tool_options

#endif
