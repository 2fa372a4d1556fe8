/*
 * Reads a whole file through POSIX calls, checking type and size on the open descriptor rather
 * than the path, so the file checked is the file read. Each return after a successful open closes
 * the descriptor first, and *bytes is assigned only on full success, so a failed call leaves it
 * unchanged.
 */
#include "input_file.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tool_options
{

namespace
{

QString kindOf(mode_t mode)
{
    if (S_ISDIR(mode))
        return QStringLiteral("a directory");
    if (S_ISFIFO(mode))
        return QStringLiteral("a FIFO");
    if (S_ISCHR(mode))
        return QStringLiteral("a character device");
    if (S_ISBLK(mode))
        return QStringLiteral("a block device");
    if (S_ISSOCK(mode))
        return QStringLiteral("a socket");
    return QStringLiteral("not a plain file");
}

// Whole mebibytes are shown as MiB, other sizes in bytes: 1048576 gives "1 MiB", 1572864 gives
// "1572864 bytes".
QString sizeText(qint64 bytes)
{
    return bytes >= 1024 * 1024 && bytes % (1024 * 1024) == 0
               ? QStringLiteral("%1 MiB").arg(bytes / (1024 * 1024))
               : QStringLiteral("%1 bytes").arg(bytes);
}

} // namespace

bool readInputFile(const QString &path, QByteArray *bytes, QString *error, qint64 maxBytes)
{
    auto fail = [&](const QString &why) {
        *error = QStringLiteral("%1: %2").arg(path, why);
        return false;
    };
    // Opened without blocking, so that a FIFO without a writer does not
    // hold the open; it is refused by its type right after.
    const int fd = ::open(path.toLocal8Bit().constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return fail(QString::fromLocal8Bit(std::strerror(errno)));
    struct stat st {
    };
    if (::fstat(fd, &st) != 0) {
        // Saved before close, which may overwrite errno.
        const int e = errno;
        ::close(fd);
        return fail(QString::fromLocal8Bit(std::strerror(e)));
    }
    // open follows symbolic links, so a link is judged by the type of its target.
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        return fail(QStringLiteral("%1, not a regular file").arg(kindOf(st.st_mode)));
    }
    const auto tooLarge = [&] {
        return fail(QStringLiteral("larger than the limit of %1 for an input file")
                        .arg(sizeText(maxBytes)));
    };
    if (st.st_size > maxBytes) {
        ::close(fd);
        return tooLarge();
    }
    // Read to the end, but never more than the limit: the file may grow.
    QByteArray data;
    char buffer[16384];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        // A signal interrupted the read before any data arrived, so it is tried again.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            const int e = errno;
            ::close(fd);
            return fail(QString::fromLocal8Bit(std::strerror(e)));
        }
        if (n == 0)
            break;
        // Tested before the append, so data never grows past maxBytes; a file of exactly maxBytes
        // is still accepted.
        if (data.size() + n > maxBytes) {
            ::close(fd);
            return tooLarge();
        }
        data.append(buffer, int(n));
    }
    ::close(fd);
    *bytes = data;
    return true;
}

} // namespace tool_options
