/*
 * Starts child processes, with an emulator in front when one is set, and turns what they print
 * into text, exit codes and JSON objects. runTool and runHostOnTerminal run one program to its end
 * within a time limit. LiveProcess keeps one running: collect moves its output into two growing
 * strings, and the waits search those strings. Simulator builds on LiveProcess, taking the port
 * from the first output after start and the report from the output left after stop.
 */
#include "tool_process.h"

#include <csignal>

#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QJsonDocument>
#include <QtCore/QRegularExpression>

#include <fcntl.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace e2e
{

namespace
{

// A path of the build, unless the environment names another: a native test
// program can so drive the programs of a cross build through the emulator
// (a test program that is itself emulated cannot start processes).
QString setting(const char *variable, const char *built)
{
    // The built path is the fallback for an unset variable. A variable set to the empty text
    // counts as set, so an empty TARVIK_E2E_EMULATOR turns the emulator off.
    return qEnvironmentVariable(variable, QString::fromUtf8(built));
}

QStringList emulator()
{
    const QString joined = setting("TARVIK_E2E_EMULATOR", TARVIK_E2E_EMULATOR);
    // The separator is '|', so an emulator argument may contain spaces: "emu|-L|/my root" gives
    // the program emu with the arguments -L and "/my root".
    return joined.isEmpty() ? QStringList() : joined.split('|', Qt::SkipEmptyParts);
}

// Program and arguments with the emulator in front, when there is one.
void commandLine(const QString &program, const QStringList &arguments, QString *executable,
                 QStringList *all)
{
    // With the prefix {emu, -L, /root}, the program p and the argument x, the executable becomes
    // emu and the arguments -L, /root, p, x.
    QStringList prefix = emulator();
    if (prefix.isEmpty()) {
        *executable = program;
        *all = arguments;
        return;
    }
    *executable = prefix.takeFirst();
    *all = prefix + QStringList{program} + arguments;
}

} // namespace

QString simPath()
{
    return setting("TARVIK_E2E_SIM", TARVIK_E2E_SIM);
}
QString hostPath()
{
    return setting("TARVIK_E2E_HOST", TARVIK_E2E_HOST);
}
// The path that follows --library in each tarvik-host command line built here.
QString libraryPath()
{
    return setting("TARVIK_E2E_LIBRARY", TARVIK_E2E_LIBRARY);
}
QString qtCorePath()
{
    return setting("TARVIK_E2E_QTCORE", TARVIK_E2E_QTCORE);
}

QJsonObject ToolRun::json() const
{
    const QStringList lines = out.split('\n', Qt::SkipEmptyParts);
    // Searched from the end, so log lines after the report are passed over. Each line is parsed by
    // itself: an object spread over several lines is not found.
    for (int i = lines.size() - 1; i >= 0; --i) {
        const QJsonDocument doc = QJsonDocument::fromJson(lines.at(i).toUtf8());
        if (doc.isObject())
            return doc.object();
    }
    return QJsonObject();
}

ToolRun runTool(const QString &program, const QStringList &arguments, int timeoutMs)
{
    ToolRun run;
    QProcess process;
    QString executable;
    QStringList all;
    commandLine(program, arguments, &executable, &all);
    process.start(executable, all);
    // When the program cannot be started, finished stays false and exitCode -1, and err carries
    // the reason given by QProcess instead of program output.
    if (!process.waitForStarted(startTimeoutMs)) {
        run.err = process.errorString();
        return run;
    }
    run.finished = process.waitForFinished(timeoutMs);
    if (!run.finished) {
        // The second wait reaps the killed child, so the exit status and the rest of the output
        // are settled before they are read below.
        process.kill();
        process.waitForFinished(startTimeoutMs);
    }
    // A program ended by a signal, the kill above included, has no exit code of its own and gives
    // -1.
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = QString::fromLocal8Bit(process.readAllStandardOutput());
    run.err = QString::fromLocal8Bit(process.readAllStandardError());
    return run;
}

ToolRun runHost(const QStringList &arguments, int timeoutMs)
{
    return runTool(hostPath(), QStringList{"--library", libraryPath()} + arguments, timeoutMs);
}

// The first element is the program to start, the rest are its arguments. The command is built as
// in runHost, so both start the host in the same way.
QStringList hostCommand(const QStringList &arguments)
{
    QString executable;
    QStringList all;
    commandLine(hostPath(), QStringList{"--library", libraryPath()} + arguments, &executable, &all);
    return QStringList{executable} + all;
}

ToolRun runHostOnTerminal(const QStringList &arguments, int columns, int rows, int timeoutMs)
{
    ToolRun run;
    winsize size{};
    // The size is handed to openpty, so the terminal has it before the program starts and can ask
    // for it.
    size.ws_col = static_cast<unsigned short>(columns);
    size.ws_row = static_cast<unsigned short>(rows);
    int master = -1;
    int slave = -1;
    char name[256] = {};
    if (::openpty(&master, &slave, name, nullptr, &size) != 0)
        return run;
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
    QProcess process;
    // The child opens the terminal by its name for stdout alone. stderr stays on the pipe of
    // QProcess and is read from there at the end.
    process.setStandardOutputFile(QString::fromLocal8Bit(name));
    QString executable;
    QStringList all;
    commandLine(hostPath(), QStringList{"--library", libraryPath()} + arguments, &executable, &all);
    process.start(executable, all);
    QByteArray received;
    // The master is non-blocking, so read returns -1 once nothing is waiting and drain comes back
    // at once instead of hanging in an empty terminal.
    const auto drain = [&] {
        char buffer[4096];
        ssize_t got;
        while ((got = ::read(master, buffer, sizeof buffer)) > 0)
            received.append(buffer, static_cast<int>(got));
    };
    QElapsedTimer clock;
    clock.start();
    if (process.waitForStarted(startTimeoutMs)) {
        // The terminal holds little: read it while the program draws.
        while (!process.waitForFinished(20) && clock.elapsed() < timeoutMs)
            drain();
        // The loop above ends either because the program ended or because the time ran out; the
        // process state tells which.
        run.finished = process.state() == QProcess::NotRunning;
        if (!run.finished) {
            process.kill();
            process.waitForFinished(startTimeoutMs);
        }
    }
    // Takes what the program wrote after the last drain in the loop. It has to come before the
    // master is closed, which discards unread output.
    drain();
    ::close(slave);
    ::close(master);
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = QString::fromLocal8Bit(received);
    run.err = QString::fromLocal8Bit(process.readAllStandardError());
    return run;
}

LiveProcess::LiveProcess() = default;

// A test left early by a failed ASSERT still ends its program here.
LiveProcess::~LiveProcess()
{
    kill();
}

bool LiveProcess::start(const QString &program, const QStringList &arguments)
{
    process = std::make_unique<QProcess>();
    QString executable;
    QStringList all;
    commandLine(program, arguments, &executable, &all);
    process->start(executable, all);
    return process->waitForStarted(startTimeoutMs);
}

// Reading empties the buffers of QProcess, so the text is appended to what came before. The
// process must exist; the callers check that first.
void LiveProcess::collect()
{
    stdoutText += QString::fromLocal8Bit(process->readAllStandardOutput());
    stderrText += QString::fromLocal8Bit(process->readAllStandardError());
}

bool LiveProcess::waitFor(const QString &text, bool onStdout, int timeoutMs)
{
    if (!process)
        return false;
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        // Collecting comes before the check for the end, so text printed just before the program
        // exited is still found. Text that arrived before the call counts too.
        collect();
        if ((onStdout ? stdoutText : stderrText).contains(text))
            return true;
        if (process->state() == QProcess::NotRunning || clock.elapsed() >= timeoutMs)
            return false;
        // waitForReadyRead watches stdout, the default read channel. The slice of at most 100 ms
        // lets text on stderr be noticed too.
        process->waitForReadyRead(static_cast<int>(qMin<qint64>(100, timeoutMs - clock.elapsed())));
    }
}

QStringList LiveProcess::waitForMatches(const QString &pattern, int count, int timeoutMs)
{
    const QRegularExpression expression(pattern);
    QStringList found;
    QElapsedTimer clock;
    clock.start();
    while (process) {
        collect();
        // The whole text is matched afresh in each round, since a later piece of output may
        // complete a match. Without the clear, earlier matches would be counted twice.
        found.clear();
        for (auto it = expression.globalMatch(stdoutText); it.hasNext();)
            found << it.next().captured(1);
        // The pattern needs a capture group, as its first capture is what is returned. The list
        // can be longer than count when several matches arrive together.
        if (found.size() >= count || process->state() == QProcess::NotRunning ||
            clock.elapsed() >= timeoutMs)
            break;
        process->waitForReadyRead(static_cast<int>(qMin<qint64>(100, timeoutMs - clock.elapsed())));
    }
    return found;
}

bool LiveProcess::waitForOutput(const QString &text, int timeoutMs)
{
    return waitFor(text, true, timeoutMs);
}

bool LiveProcess::waitForError(const QString &text, int timeoutMs)
{
    return waitFor(text, false, timeoutMs);
}

int LiveProcess::terminate(int timeoutMs)
{
    if (!process)
        return -1;
    // A program that has already ended is not signalled, but its output and exit code are still
    // returned.
    if (process->state() != QProcess::NotRunning) {
        process->terminate();
        if (!process->waitForFinished(timeoutMs)) {
            kill();
            return -1;
        }
    }
    // Picks up what was printed on the way out, such as the exit report that Simulator::stop looks
    // for.
    collect();
    return process->exitStatus() == QProcess::NormalExit ? process->exitCode() : -1;
}

int LiveProcess::endWith(int signalNumber, int timeoutMs)
{
    if (!process)
        return -1;
    // processId() is 0 once the process has ended, and signalling process 0 would hit the test's
    // own process group. The "::" picks the system call, which the member kill would otherwise
    // hide.
    if (process->state() != QProcess::NotRunning) {
        ::kill(pid_t(process->processId()), signalNumber);
        if (!process->waitForFinished(timeoutMs)) {
            kill();
            return -1;
        }
    }
    collect();
    return process->exitStatus() == QProcess::NormalExit ? process->exitCode() : -1;
}

void LiveProcess::kill()
{
    if (process && process->state() != QProcess::NotRunning) {
        process->kill();
        process->waitForFinished(startTimeoutMs);
    }
    // Done for an already ended process as well, so out() and err() hold its last output.
    if (process)
        collect();
}

bool Simulator::start(const QStringList &arguments, QString *error)
{
    // Waiting for a line end means the first line is complete. Matching earlier could take a port
    // name that is cut short.
    if (!live.start(simPath(), arguments) || !live.waitForOutput("\n", startTimeoutMs)) {
        *error = QStringLiteral("tarvik-sim did not start: %1 %2").arg(live.out(), live.err());
        return false;
    }
    const QRegularExpression serving(QStringLiteral("tarvik-sim: serving on (\\S+)"));
    const QRegularExpressionMatch match = serving.match(live.out());
    if (!match.hasMatch()) {
        *error =
            QStringLiteral("tarvik-sim did not name its port: %1 %2").arg(live.out(), live.err());
        return false;
    }
    portPath = match.captured(1);
    return true;
}

QJsonObject Simulator::stop()
{
    // The report is looked for after the process has ended, because terminate collects the final
    // output. The result is an empty object when no line holds one.
    live.terminate();
    const QStringList lines = live.out().split('\n', Qt::SkipEmptyParts);
    for (int i = lines.size() - 1; i >= 0; --i) {
        const QJsonDocument doc = QJsonDocument::fromJson(lines.at(i).toUtf8());
        if (doc.isObject())
            return doc.object();
    }
    return QJsonObject();
}

ControllerModel Simulator::memoryOf(const QJsonObject &report)
{
    ControllerModel model;
    model.setMemoryHex(report.value("memory").toString());
    return model;
}

QString Scratch::write(const QString &name, const QJsonObject &content)
{
    // An existing file of that name is replaced. The file is closed on return, so its content is
    // written out before the caller hands the path to a program.
    QFile file(dir.filePath(name));
    if (file.open(QIODevice::WriteOnly))
        file.write(QJsonDocument(content).toJson());
    return file.fileName();
}

int sumOf(const QJsonObject &counts, const QStringList &skip)
{
    int sum = 0;
    // A value that is not a number adds 0. With {"a": 1, "b": 2} and skip {"b"} the sum is 1.
    for (auto it = counts.begin(); it != counts.end(); ++it) {
        if (!skip.contains(it.key()))
            sum += it.value().toInt();
    }
    return sum;
}

} // namespace e2e
