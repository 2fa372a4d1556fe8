// Where the host's messages on the way go: the frame trace and the notices
// of the exchange loop and the commands ("line lost on ..."). Both go to
// stderr as "tarvik-host: ..." lines, unless:
// - --trace-file FILE: the trace goes to that file (and to stderr as well
//   only with --trace), one line per frame with the time it was seen;
// - the live table is drawn on the terminal that stderr writes to: lines
//   bound for stderr are held while it is drawn, so they do not scroll the
//   table away. The table shows the latest of them; the notices are printed
//   after the final table, the trace lines only counted (the file keeps
//   them all).
// Every function may be called from any thread.
#ifndef TARVIK_HOST_HOST_MESSAGES_H
#define TARVIK_HOST_HOST_MESSAGES_H

#include <QtCore/QString>
#include <QtCore/QStringList>

namespace host_messages
{

// toStderr: --trace; path: --trace-file (empty: none). Creates (or
// empties) the file; false with a message naming it.
bool setUpTrace(bool toStderr, const QString &path, QString *error);
// Flushes and closes the trace file: false with a message when a line
// could not be written.
bool closeTraceFile(QString *error);

void notice(const QString &text);
void trace(const QString &line);

// What the live table shows of the held lines.
struct Held {
    QStringList notices;      // the latest notices, oldest first
    QStringList trace;        // the latest trace lines, oldest first
    long long traceLines = 0; // trace lines held back since holding began
};

// Whether stdout and stderr are the same terminal: the live table and
// lines on stderr would share the screen.
bool stderrSharesTheTerminal();
// From now on lines bound for stderr are held (keeps at most keep of each).
void hold(int keep);
Held held();
// Stops holding: prints the held notices on stderr, and a line saying how
// many trace lines were shown only in the live table.
void release();

} // namespace host_messages

#endif
