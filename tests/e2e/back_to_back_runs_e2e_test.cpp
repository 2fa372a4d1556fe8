// `poll --once` run again and again with no pause, the way a shell loop
// scripts a poller, against a controller that answers some requests late.
// A run can end while the reply to its last frame is still on the way; that
// reply then waits on the line for the next run, which has just opened the
// port. Three variables of the same size in three areas give replies of the
// same length, so in relay mode nothing in the reply tells the runs apart.
// Runs take turns between two sets of such variables, the same areas at
// other addresses: the frame a run leaves unanswered then asks for another
// range than the next run's first frame does, and a reply taken for the
// wrong frame shows as a wrong value.
// The controller's memory never changes and the delay is inside the bound
// (reply timeout + settle time), so every value any run reports must equal
// the memory: the port is settled before its first frame.
#include "e2e_config.h"
#include "exit_status.h"
#include "tool_process.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QJsonArray>

#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>

using namespace e2e;

namespace
{

const QList<QList<Variable>> turns = {
    {{"w8", 8, "10", 4}, {"w9", 9, "10", 4}, {"w7", 7, "10", 4}},
    {{"w8", 8, "20", 4}, {"w9", 9, "20", 4}, {"w7", 7, "20", 4}},
};

constexpr int kReplyTimeoutMs = 100;
constexpr int kDelayMs = 130; // inside reply timeout + the default settle time (200 ms)
// The fastest rate a pseudo-terminal takes: the line's own time is nothing.
constexpr int kBaud = 4000000;
// Longest a run may take; all runs of one mode must end within the watchdog.
constexpr int kRunTimeoutMs = 20000;
constexpr qint64 kWatchdogMs = 150000;

// 100 runs per mode; TARVIK_E2E_BACK_TO_BACK_RUNS raises it.
int runCount()
{
    bool ok = false;
    const int n = qEnvironmentVariableIntValue("TARVIK_E2E_BACK_TO_BACK_RUNS", &ok);
    return ok && n > 0 ? n : 100;
}

struct ModeCase {
    const char *name;
    bool relay;
};

// Printed by its name: the test's name holds still from run to run.
void PrintTo(const ModeCase &c, std::ostream *os)
{
    *os << c.name;
}

class BackToBackRuns : public ::testing::TestWithParam<ModeCase>
{
};

TEST_P(BackToBackRuns, NoRunReportsAValueLeftOnTheLineByTheRunBefore)
{
    const ModeCase &c = GetParam();
    QStringList simArguments{
        "--baud",     QString::number(kBaud),   "--set", patternHex(), "--delay", "0.2:24",
        "--delay-ms", QString::number(kDelayMs)};
    if (c.relay)
        simArguments.prepend("--relay");
    Simulator sim;
    QString error;
    ASSERT_TRUE(sim.start(simArguments, &error)) << error.toStdString();
    Scratch scratch;
    Settings settings;
    settings.relayMode = c.relay ? 1 : 0;
    settings.replyTimeoutMs = kReplyTimeoutMs;
    QStringList configPaths;
    for (int i = 0; i < turns.size(); ++i) {
        QJsonObject config = hostConfig(sim.port(), turns.at(i), settings);
        QJsonObject line = config.value("line").toObject();
        line.insert("baud", kBaud);
        config.insert("line", line);
        configPaths << scratch.write(QStringLiteral("host%1.json").arg(i), config);
    }

    // What every run reported, judged once the memory is known.
    struct Reported {
        int run;
        QString name;
        QList<int> values;
    };
    QList<Reported> reported;
    int lateBytes = 0;
    int unread = 0;
    const int runs = runCount();
    int done = 0;
    QElapsedTimer watchdog;
    watchdog.start();
    for (; done < runs && watchdog.elapsed() < kWatchdogMs; ++done) {
        const ToolRun run = runHost({"poll", "--once", "--json", "--quiet", "--config",
                                     configPaths.at(done % turns.size())},
                                    kRunTimeoutMs);
        ASSERT_TRUE(run.finished) << "run " << done << " did not end";
        // A late reply fails an exchange: a value may end stale, never wrong.
        ASSERT_TRUE(run.exitCode == exitOk || run.exitCode == exitValuesNotFresh ||
                    run.exitCode == exitOutage)
            << "run " << done << ": " << run.exitCode << ": " << run.err.toStdString();
        const QJsonObject out = run.json();
        const QJsonObject values = out.value("values").toObject();
        ASSERT_EQ(values.size(), turns.at(0).size()) << run.out.toStdString();
        for (auto it = values.begin(); it != values.end(); ++it) {
            if (it.value().isNull())
                ++unread;
            else
                reported.append({done, it.key(), numbers(it.value())});
        }
        lateBytes += out.value("stats").toObject().value("lateBytes").toInt();
    }
    const QJsonObject report = sim.stop();
    ASSERT_EQ(done, runs) << "the watchdog ended the runs after " << watchdog.elapsed() << " ms";

    const ControllerModel memory = Simulator::memoryOf(report);
    ASSERT_EQ(memory.memoryHex(), patternModel().memoryHex());
    int wrong = 0;
    for (const Reported &r : reported) {
        for (const Variable &v : turns.at(r.run % turns.size())) {
            if (r.name == QLatin1String(v.name) && r.values != expectedValues(memory, v)) {
                ++wrong;
                ADD_FAILURE() << "run " << r.run << ": " << v.name << " shows another range";
            }
        }
    }
    const int delayed = report.value("injected").toObject().value("delay").toInt();
    std::printf("%d runs in %lld ms, %d delayed replies, %d values reported, %d unread, %d "
                "wrong, %d late bytes discarded\n",
                runs, static_cast<long long>(watchdog.elapsed()), delayed, int(reported.size()),
                unread, wrong, lateBytes);
    EXPECT_EQ(wrong, 0);
    // The fault was injected, often enough to leave replies between runs,
    // and the host saw them: what it discarded is counted.
    EXPECT_GE(delayed, runs / 4);
    EXPECT_GT(lateBytes, 0);
}

INSTANTIATE_TEST_SUITE_P(Modes, BackToBackRuns,
                         ::testing::Values(ModeCase{"relay", true}, ModeCase{"link", false}),
                         [](const ::testing::TestParamInfo<ModeCase> &info) {
                             return std::string(info.param.name);
                         });

} // namespace
