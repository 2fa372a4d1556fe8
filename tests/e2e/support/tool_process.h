// Running tarvik-sim and tarvik-host as child processes for the end-to-end
// tests, through the cross build's emulator where there is one. Every wait
// is on output or on the process, with a bounded timeout.
#ifndef TARVIK_E2E_TOOL_PROCESS_H
#define TARVIK_E2E_TOOL_PROCESS_H

#include "controller_model.h"

#include <QtCore/QJsonObject>
#include <QtCore/QProcess>
#include <QtCore/QStringList>
#include <QtCore/QTemporaryDir>

#include <memory>

namespace e2e
{

// Paths baked in at build time.
QString simPath();
QString hostPath();
QString libraryPath();
QString qtCorePath();
// Generous bounds: the programs may run under an emulator.
constexpr int startTimeoutMs = 20000;
constexpr int runTimeoutMs = 60000;

struct ToolRun {
    bool finished = false;
    int exitCode = -1;
    QString out;
    QString err;

    // The last line of out that is a JSON object (empty object if none).
    QJsonObject json() const;
};

// Runs a program (sim or host path) with arguments to its end.
ToolRun runTool(const QString &program, const QStringList &arguments, int timeoutMs = runTimeoutMs);
// tarvik-host with the built library.
ToolRun runHost(const QStringList &arguments, int timeoutMs = runTimeoutMs);

// The whole command line of tarvik-host with the built library (the
// emulator first in a cross build), for a program that starts it itself.
QStringList hostCommand(const QStringList &arguments);

// tarvik-host with its stdout on a new pseudo-terminal of the given size
// (stderr as usual): out is what the terminal received, line ends as a
// terminal sends them ("\r\n").
ToolRun runHostOnTerminal(const QStringList &arguments, int columns, int rows,
                          int timeoutMs = runTimeoutMs);

// A program that keeps running while the test talks to it.
class LiveProcess
{
  public:
    LiveProcess();
    ~LiveProcess();
    bool start(const QString &program, const QStringList &arguments);
    // Waits until the text has appeared on stdout (or stderr); false after
    // the timeout or when the process ended first.
    bool waitForOutput(const QString &text, int timeoutMs = runTimeoutMs);
    bool waitForError(const QString &text, int timeoutMs = runTimeoutMs);
    // Waits until pattern has matched count times on stdout; the first
    // capture of every match, or fewer when the time ran out.
    QStringList waitForMatches(const QString &pattern, int count, int timeoutMs = runTimeoutMs);
    // SIGTERM, then waits for the end; the exit code, -1 when it had to be killed.
    int terminate(int timeoutMs = runTimeoutMs);
    // The same with another signal.
    int endWith(int signalNumber, int timeoutMs = runTimeoutMs);
    void kill();
    QString out() const { return stdoutText; }
    QString err() const { return stderrText; }

  private:
    bool waitFor(const QString &text, bool onStdout, int timeoutMs);
    void collect();

    std::unique_ptr<QProcess> process;
    QString stdoutText;
    QString stderrText;
};

// tarvik-sim on a new pseudo-terminal.
class Simulator
{
  public:
    // false (with the output in error) when it did not report its port.
    bool start(const QStringList &arguments, QString *error);
    QString port() const { return portPath; }
    // Ends it (SIGTERM) and returns its exit report.
    QJsonObject stop();
    // The memory of a report as a model, for reading areas.
    static ControllerModel memoryOf(const QJsonObject &report);
    LiveProcess &process() { return live; }

  private:
    LiveProcess live;
    QString portPath;
};

// Files of a test, removed with it.
class Scratch
{
  public:
    QString write(const QString &name, const QJsonObject &content);
    QString path(const QString &name) const { return dir.filePath(name); }

  private:
    QTemporaryDir dir;
};

// Sum of the numbers of an object ({"a": 1, "b": 2} gives 3), skipping keys.
int sumOf(const QJsonObject &counts, const QStringList &skip = {});

} // namespace e2e

#endif
