/*
 * Routes notices and trace lines to stderr, to the trace file or into memory, by the state of one
 * shared Route. Between hold() and release(), lines bound for stderr are collected; held() copies
 * out the latest for display, and release() prints the notices and a count of the trace lines. The
 * trace file is written whether or not lines are held, from setUpTrace() until closeTraceFile().
 */
#include "host_messages.h"

#include <QtCore/QDateTime>
#include <QtCore/QFile>
#include <QtCore/QMutex>
#include <QtCore/QMutexLocker>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

namespace host_messages
{

namespace
{

// The functions below take lock before they touch any other member, and keep it while printing, so
// lines from two threads do not mix.
struct Route {
    QMutex lock;
    bool traceToStderr = false;
    QFile traceFile;
    bool traceFailed = false;
    bool holding = false;
    // Bounds traceTail and the notices held() returns, but not the stored notices, since release()
    // prints them all.
    int keep = 0;
    QStringList notices;   // every notice held, printed on release
    QStringList traceTail; // the latest trace lines
    long long traceHeld = 0;
};

Route &route()
{
    static Route r;
    return r;
}

void printOnStderr(const QString &text)
{
    std::fprintf(stderr, "tarvik-host: %s\n", text.toLocal8Bit().constData());
    std::fflush(stderr);
}

} // namespace

bool setUpTrace(bool toStderr, const QString &path, QString *error)
{
    Route &r = route();
    const QMutexLocker locker(&r.lock);
    r.traceToStderr = toStderr;
    if (path.isEmpty())
        return true;
    r.traceFile.setFileName(path);
    if (!r.traceFile.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text |
                          QIODevice::Unbuffered)) {
        *error = QStringLiteral("--trace-file: cannot write %1: %2")
                     .arg(path, r.traceFile.errorString());
        return false;
    }
    return true;
}

bool closeTraceFile(QString *error)
{
    Route &r = route();
    const QMutexLocker locker(&r.lock);
    if (!r.traceFile.isOpen())
        return true;
    // The flag remembers a short write in trace(). The error text is taken before close(), which
    // clears it.
    const bool failed = r.traceFailed || r.traceFile.error() != QFileDevice::NoError;
    if (failed)
        *error = QStringLiteral("--trace-file: writing %1 failed: %2")
                     .arg(r.traceFile.fileName(), r.traceFile.errorString());
    r.traceFile.close();
    return !failed;
}

void notice(const QString &text)
{
    Route &r = route();
    const QMutexLocker locker(&r.lock);
    if (r.holding)
        r.notices << text;
    else
        printOnStderr(text);
}

void trace(const QString &line)
{
    Route &r = route();
    const QMutexLocker locker(&r.lock);
    if (r.traceFile.isOpen()) {
        // Unbuffered: a reader following the file sees each frame at once.
        const QByteArray text =
            (QDateTime::currentDateTime().toString(Qt::ISODateWithMs) + ' ' + line + '\n').toUtf8();
        if (r.traceFile.write(text) != text.size())
            r.traceFailed = true;
    }
    if (!r.traceToStderr)
        return;
    if (!r.holding) {
        printOnStderr(line);
        return;
    }
    r.traceTail << line;
    while (r.traceTail.size() > r.keep)
        r.traceTail.removeFirst();
    ++r.traceHeld;
}

bool stderrSharesTheTerminal()
{
    // Both must be terminals before the device numbers mean anything: two regular files would also
    // compare equal, as neither has a device number.
    if (!::isatty(STDOUT_FILENO) || !::isatty(STDERR_FILENO))
        return false;
    struct stat out {
    };
    struct stat err {
    };
    if (::fstat(STDOUT_FILENO, &out) != 0 || ::fstat(STDERR_FILENO, &err) != 0)
        return false;
    return out.st_rdev == err.st_rdev;
}

void hold(int keep)
{
    Route &r = route();
    const QMutexLocker locker(&r.lock);
    r.holding = true;
    r.keep = qMax(1, keep);
}

Held held()
{
    Route &r = route();
    const QMutexLocker locker(&r.lock);
    Held out;
    // With 5 notices and keep 3 this starts at index 2; with fewer than keep, at 0.
    out.notices = r.notices.mid(qMax(0, r.notices.size() - r.keep));
    out.trace = r.traceTail;
    out.traceLines = r.traceHeld;
    return out;
}

void release()
{
    Route &r = route();
    const QMutexLocker locker(&r.lock);
    if (!r.holding)
        return;
    r.holding = false;
    for (const QString &text : qAsConst(r.notices))
        printOnStderr(text);
    if (r.traceHeld > 0)
        printOnStderr(
            QStringLiteral("%1 trace lines were shown only in the live table, the latest of "
                           "them; --trace-file FILE or --trace 2>FILE keeps every line")
                .arg(r.traceHeld));
    r.notices.clear();
    r.traceTail.clear();
    r.traceHeld = 0;
}

} // namespace host_messages
