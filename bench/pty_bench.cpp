// End to end over a pseudo-terminal: how many exchanges a second tarvik-host
// (the reference host, with the driver) gets through against tarvik-sim, and
// the floor of the same pty: a minimal stand-in that answers fixed replies,
// driven by plain blocking write/read calls.
//
//   BM_PtyFloor/round_trip  11 bytes out, 133 back: one 32-word read request
//   BM_PtyFloor/exchange    1 out, 1 back, then 11 out, 133 back: a whole
//                           32-word read exchange with its probe
//   BM_HostPoll             tarvik-host poll of one 32-word variable against
//                           tarvik-sim for 2 s with the line set to 921600
//                           baud, exchanges per second as the host counts
//                           them (its --json stats)
//   BM_LineUse/BAUD         the same against tarvik-sim --pace, which holds
//                           every reply until request and reply would have
//                           crossed a wire at BAUD 8N1: line use = exchanges
//                           per second / the wire's limit for this exchange
//                           (1 + 1 + 11 + 133 characters of 10 bits)
//
//   BM_LoopCost/host/BAUD   what one exchange costs the tarvik-host process
//                           against tarvik-sim --pace at BAUD: CPU (user +
//                           sys), system calls and context switches, counted
//                           by perf stat (the raw_syscalls:sys_enter trace
//                           point and the context-switches software event, all
//                           threads) over a 1 s and a 4 s poll: the difference
//                           of the two, per exchange, leaves start-up out
//   BM_LoopCost/modbus/BAUD the same of a libmodbus RTU client reading 32
//                           holding registers from a libmodbus server paced
//                           the same way, on a pty of their own (modbus_peer)
//
// The tools are taken from TARVIK_HOST and TARVIK_SIM, or else from the build
// tree next to this program; when they are missing BM_HostPoll is skipped
// with a message saying so. modbus_peer is taken from MODBUS_PEER or from next
// to this program, perf from PATH.
#include "support/pty_pair.h"

#include <benchmark/benchmark.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>

#include <chrono>

namespace
{

constexpr int kRequestLen = 11;
constexpr int kReplyLen = 133; // a 32-word data reply: 5 + 4 x 32
constexpr double kHostSeconds = 2.0;
constexpr int kUnpacedBaud = 921600;
constexpr int kExchangeChars = 1 + 1 + kRequestLen + kReplyLen;
constexpr int kBitsPerChar = 10; // 8N1

const QByteArray &request()
{
    static const QByteArray r("\x02gFC8040\x04"
                              "F1",
                              kRequestLen);
    return r;
}

const QByteArray &dataReply()
{
    static const QByteArray r = [] {
        QByteArray b(kReplyLen, '0');
        b[0] = 0x06;
        b[kReplyLen - 3] = 0x04;
        return b;
    }();
    return r;
}

void BM_PtyFloor(benchmark::State &state, bool withProbe)
{
    bench::PtyPair pty;
    if (!pty.isOpen()) {
        state.SkipWithError("cannot open a pseudo-terminal pair");
        return;
    }
    pty.serve(kRequestLen, QByteArray(1, 0x06), dataReply());
    const int fd = pty.hostSide();
    const char probe = 0x05;
    char buffer[kReplyLen];
    bool ok = true;
    for (auto _ : state) {
        if (withProbe)
            ok = bench::writeFully(fd, &probe, 1) && bench::readFully(fd, buffer, 1) && ok;
        ok = bench::writeFully(fd, request().constData(), kRequestLen) &&
             bench::readFully(fd, buffer, kReplyLen) && ok;
    }
    pty.close();
    if (!ok) {
        state.SkipWithError("the pseudo-terminal failed");
        return;
    }
    state.counters["bytes_per_iteration"] = (withProbe ? 2 : 0) + kRequestLen + kReplyLen;
    state.SetItemsProcessed(state.iterations());
}

QString toolPath(const char *variable, const char *inBuildTree)
{
    const QByteArray fromEnvironment = qgetenv(variable);
    if (!fromEnvironment.isEmpty())
        return QString::fromLocal8Bit(fromEnvironment);
    return QCoreApplication::applicationDirPath() + QStringLiteral("/../") +
           QLatin1String(inBuildTree);
}

// Starts tarvik-sim on a new pty and returns the pty's path, or an empty
// string with *error set.
QString startSimulator(QProcess &sim, const QString &program, int baud, bool pace, QString *error)
{
    sim.setProcessChannelMode(QProcess::SeparateChannels);
    QStringList arguments{QStringLiteral("--baud"), QString::number(baud)};
    if (pace)
        arguments << QStringLiteral("--pace");
    sim.start(program, arguments);
    if (!sim.waitForStarted(5000)) {
        *error = QStringLiteral("tarvik-sim did not start: ") + sim.errorString();
        return QString();
    }
    const QByteArray marker("serving on ");
    QByteArray out;
    while (sim.waitForReadyRead(5000)) {
        out += sim.readAllStandardOutput();
        const int at = out.indexOf(marker);
        const int end = out.indexOf('\n', at);
        if (at >= 0 && end > at)
            return QString::fromLocal8Bit(out.mid(at + marker.size(), end - at - marker.size()))
                .trimmed();
    }
    *error = QStringLiteral("tarvik-sim did not say where it serves: ") +
             QString::fromLocal8Bit(out + sim.readAllStandardError());
    return QString();
}

bool writeHostConfig(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    const QByteArray config =
        R"({"line": {"replyTimeoutMs": 400},
            "comInfo": {"blockSize": 32, "station": 1, "retryLimit": 2, "writeMode": 2},
            "variables": [{"name": "block", "area": 7, "address": "0", "count": 32}]})";
    return f.write(config) == config.size();
}

void stopSimulator(QProcess &sim)
{
    if (sim.state() == QProcess::NotRunning)
        return;
    sim.terminate();
    if (!sim.waitForFinished(5000)) {
        sim.kill();
        sim.waitForFinished(5000);
    }
}

// Polls for seconds at baud against the simulator (paced or not) and sets
// the counters from the host's statistics; false after SkipWithError.
bool pollOnce(benchmark::State &state, int baud, bool pace, double seconds)
{
    const QString simProgram = toolPath("TARVIK_SIM", "tools/sim/tarvik-sim");
    const QString hostProgram = toolPath("TARVIK_HOST", "tools/host/tarvik-host");
    for (const QString &program : {simProgram, hostProgram}) {
        if (!QFileInfo(program).isExecutable()) {
            const QString message =
                QStringLiteral("skipped: %1 is not built").arg(QFileInfo(program).fileName());
            state.SkipWithError(qPrintable(message));
            return false;
        }
    }
    QTemporaryDir dir;
    const QString config = dir.filePath(QStringLiteral("host.json"));
    if (!dir.isValid() || !writeHostConfig(config)) {
        state.SkipWithError("cannot write the host configuration");
        return false;
    }

    QProcess sim;
    QString error;
    const QString port = startSimulator(sim, simProgram, baud, pace, &error);
    if (port.isEmpty()) {
        stopSimulator(sim);
        state.SkipWithError(qPrintable(error));
        return false;
    }
    QProcess host;
    host.start(hostProgram,
               {QStringLiteral("poll"), QStringLiteral("--config"), config,
                QStringLiteral("--port"), port, QStringLiteral("--baud"), QString::number(baud),
                QStringLiteral("--duration"), QString::number(seconds), QStringLiteral("--json")});
    const bool finished = host.waitForFinished(int(seconds * 1000) + 30000);
    stopSimulator(sim);
    const QByteArray out = host.readAllStandardOutput();
    const QJsonObject stats = QJsonDocument::fromJson(out).object().value("stats").toObject();
    if (!finished || host.exitCode() != 0 || stats.isEmpty()) {
        const QString message =
            QStringLiteral("tarvik-host poll failed (exit %1): %2")
                .arg(host.exitCode())
                .arg(QString::fromLocal8Bit(host.readAllStandardError()).trimmed());
        state.SkipWithError(qPrintable(message));
        return false;
    }
    const double measured = stats.value("seconds").toDouble();
    state.SetIterationTime(measured > 0 ? measured : seconds);
    const double perSecond = stats.value("exchangesPerSecond").toDouble();
    const double wireLimit = double(baud) / (kBitsPerChar * kExchangeChars);
    state.counters["exchanges_per_s"] = perSecond;
    state.counters["wire_limit_per_s"] = wireLimit;
    state.counters["line_use"] = perSecond / wireLimit;
    state.counters["exchanges"] = stats.value("exchanges").toDouble();
    state.counters["failed_replies"] = stats.value("failedReplies").toDouble();
    state.counters["drops"] = stats.value("drops").toDouble();
    state.counters["late_bytes"] = stats.value("lateBytes").toDouble();
    return true;
}

void BM_HostPoll(benchmark::State &state)
{
    for (auto _ : state) {
        if (!pollOnce(state, kUnpacedBaud, false, kHostSeconds))
            return;
    }
}

// Long enough that the exchange under way at the end weighs little: 9600
// baud carries 6.6 exchanges a second.
double lineUseSeconds(int baud)
{
    return baud < 100000 ? 12.0 : 3.0;
}

void BM_LineUse(benchmark::State &state)
{
    const int baud = int(state.range(0));
    for (auto _ : state) {
        if (!pollOnce(state, baud, true, lineUseSeconds(baud)))
            return;
    }
}

// perf stat's counts of one run of a program: system calls, context
// switches and CPU time (user + sys) in us; false with *error set.
struct RunCost {
    double syscalls = 0;
    double switches = 0;
    double cpuUs = 0;
};

bool perfStat(const QString &program, const QStringList &arguments, const QString &out,
              RunCost *cost, QByteArray *stdoutText, QString *error)
{
    QProcess perf;
    perf.start(QStringLiteral("perf"),
               QStringList{QStringLiteral("stat"), QStringLiteral("-x,"), QStringLiteral("-o"), out,
                           QStringLiteral("-e"),
                           QStringLiteral("raw_syscalls:sys_enter,context-switches,user_time,"
                                          "system_time"),
                           QStringLiteral("--"), program} +
                   arguments);
    if (!perf.waitForFinished(120000) || perf.exitStatus() != QProcess::NormalExit ||
        perf.exitCode() != 0) {
        *error = QStringLiteral("perf stat %1 failed (exit %2): %3")
                     .arg(QFileInfo(program).fileName())
                     .arg(perf.exitCode())
                     .arg(QString::fromLocal8Bit(perf.readAllStandardError()).trimmed());
        return false;
    }
    *stdoutText = perf.readAllStandardOutput();
    QFile f(out);
    if (!f.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("perf stat wrote no counts");
        return false;
    }
    int found = 0;
    for (const QByteArray &line : f.readAll().split('\n')) {
        const QList<QByteArray> fields = line.split(',');
        if (line.startsWith('#') || fields.size() < 3)
            continue;
        // "<not counted>" is a time that stayed 0.
        const double v = fields.at(0).startsWith('<') ? 0 : fields.at(0).toDouble();
        const QByteArray &event = fields.at(2);
        if (event == "raw_syscalls:sys_enter")
            cost->syscalls = v, ++found;
        else if (event == "context-switches")
            cost->switches = v, ++found;
        else if (event == "user_time" || event == "system_time")
            cost->cpuUs += v / 1000.0, ++found;
    }
    if (found != 4) {
        *error = QStringLiteral("perf stat cannot count system calls here (its trace points)");
        return false;
    }
    return true;
}

void setCostCounters(benchmark::State &state, const RunCost &shortRun, const RunCost &longRun,
                     double exchanges)
{
    if (exchanges <= 0) {
        state.SkipWithError("no exchanges between the two run lengths");
        return;
    }
    state.counters["cpu_us_per_exchange"] = (longRun.cpuUs - shortRun.cpuUs) / exchanges;
    state.counters["syscalls_per_exchange"] = (longRun.syscalls - shortRun.syscalls) / exchanges;
    state.counters["switches_per_exchange"] = (longRun.switches - shortRun.switches) / exchanges;
    state.counters["exchanges"] = exchanges;
}

constexpr double kCostSeconds[2] = {1.0, 4.0};

void hostCost(benchmark::State &state, int baud)
{
    const QString simProgram = toolPath("TARVIK_SIM", "tools/sim/tarvik-sim");
    const QString hostProgram = toolPath("TARVIK_HOST", "tools/host/tarvik-host");
    QTemporaryDir dir;
    const QString config = dir.filePath(QStringLiteral("host.json"));
    if (!dir.isValid() || !writeHostConfig(config)) {
        state.SkipWithError("cannot write the host configuration");
        return;
    }
    RunCost runs[2];
    double exchanges[2] = {0, 0};
    double frames[2] = {0, 0};
    for (int i = 0; i < 2; ++i) {
        QProcess sim;
        QString error;
        const QString port = startSimulator(sim, simProgram, baud, true, &error);
        QByteArray out;
        const bool ran = !port.isEmpty() &&
                         perfStat(hostProgram,
                                  {QStringLiteral("poll"), QStringLiteral("--config"), config,
                                   QStringLiteral("--port"), port, QStringLiteral("--baud"),
                                   QString::number(baud), QStringLiteral("--duration"),
                                   QString::number(kCostSeconds[i]), QStringLiteral("--json")},
                                  dir.filePath(QStringLiteral("perf.txt")), &runs[i], &out, &error);
        stopSimulator(sim);
        if (!ran) {
            state.SkipWithError(qPrintable(error));
            return;
        }
        const QJsonObject stats = QJsonDocument::fromJson(out).object().value("stats").toObject();
        exchanges[i] = stats.value("exchanges").toDouble();
        frames[i] = stats.value("frames").toDouble();
    }
    setCostCounters(state, runs[0], runs[1], exchanges[1] - exchanges[0]);
    state.counters["frames_per_exchange"] =
        (frames[1] - frames[0]) / qMax(1.0, exchanges[1] - exchanges[0]);
    state.SetIterationTime(kCostSeconds[1]);
}

void modbusCost(benchmark::State &state, int baud)
{
    const QString peer = toolPath("MODBUS_PEER", "bench/modbus_peer");
    if (!QFileInfo(peer).isExecutable()) {
        state.SkipWithError("skipped: modbus_peer is not built (libmodbus-dev is missing)");
        return;
    }
    // As many reads as the paced line carries in the host's run lengths:
    // 8 bytes out, 69 back.
    const double perSecond = double(baud) / (kBitsPerChar * (8 + 69));
    QTemporaryDir dir;
    RunCost runs[2];
    double counts[2] = {0, 0};
    for (int i = 0; i < 2; ++i) {
        counts[i] = qRound(perSecond * kCostSeconds[i]);
        QProcess server;
        server.start(peer, {QStringLiteral("server"), QString::number(baud)});
        QString port;
        if (server.waitForStarted(5000) && server.waitForReadyRead(5000)) {
            const QByteArray line = server.readLine().trimmed();
            if (line.startsWith("serving on "))
                port = QString::fromLocal8Bit(line.mid(11));
        }
        QString error = QStringLiteral("modbus_peer server did not start");
        QByteArray out;
        const bool ran = !port.isEmpty() &&
                         perfStat(peer,
                                  {QStringLiteral("client"), port, QString::number(baud),
                                   QString::number(counts[i])},
                                  dir.filePath(QStringLiteral("perf.txt")), &runs[i], &out, &error);
        if (!server.waitForFinished(5000))
            server.kill();
        server.waitForFinished(5000);
        if (!ran) {
            state.SkipWithError(qPrintable(error));
            return;
        }
    }
    setCostCounters(state, runs[0], runs[1], counts[1] - counts[0]);
    state.SetIterationTime(kCostSeconds[1]);
}

void BM_LoopCost(benchmark::State &state, bool host)
{
    const int baud = int(state.range(0));
    for (auto _ : state) {
        if (host)
            hostCost(state, baud);
        else
            modbusCost(state, baud);
    }
}

BENCHMARK_CAPTURE(BM_PtyFloor, round_trip, false)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_PtyFloor, exchange, true)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HostPoll)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LineUse)
    ->Arg(9600)
    ->Arg(115200)
    ->Arg(921600)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

BENCHMARK_CAPTURE(BM_LoopCost, host, true)
    ->Arg(115200)
    ->Arg(921600)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LoopCost, modbus, false)
    ->Arg(115200)
    ->Arg(921600)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

// QProcess wants an application object; the rest is the usual benchmark main.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
