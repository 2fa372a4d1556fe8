// Reading a tool's input file (a configuration, start values) whole, with a
// limit: only a regular file is read, so a FIFO or a device such as
// /dev/zero is refused at once instead of blocking or filling the memory.
#ifndef TARVIK_TOOLS_INPUT_FILE_H
#define TARVIK_TOOLS_INPUT_FILE_H

#include <QtCore/QByteArray>
#include <QtCore/QString>

namespace tool_options
{

// Largest input file the tools read: far above any real configuration (a
// thousand variables take some 100 KiB).
constexpr qint64 kMaxInputFileBytes = 1024 * 1024;

// The file's bytes; false and "PATH: why" when it cannot be opened, is not a
// regular file or is larger than maxBytes.
bool readInputFile(const QString &path, QByteArray *bytes, QString *error,
                   qint64 maxBytes = kMaxInputFileBytes);

} // namespace tool_options

#endif
