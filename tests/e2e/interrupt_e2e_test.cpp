// The host ends promptly on SIGINT, SIGTERM and SIGHUP, whatever its reply
// timeout, and still prints its summary: here a 60 s reply timeout on a line
// whose controller never answers, so the host is always waiting for a reply
// when the signal comes.
#include "e2e_config.h"
#include "exit_status.h"
#include "tool_process.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QThread>

#include <csignal>

#include <gtest/gtest.h>

using namespace e2e;

namespace
{

struct SignalCase {
    const char *name;
    int number;
};

// CTest names the test by this: what the case is, not its bytes.
void PrintTo(const SignalCase &c, std::ostream *os)
{
    *os << c.name;
}

class Interrupted : public ::testing::TestWithParam<SignalCase>
{
};

constexpr int kReplyTimeoutMs = 60000;
constexpr int kPromptMs = 2000;

TEST_P(Interrupted, EndsPromptlyWithItsSummary)
{
    Simulator sim;
    QString error;
    ASSERT_TRUE(sim.start({"--no-reply", "1"}, &error)) << error.toStdString();
    Scratch scratch;
    Settings settings;
    settings.replyTimeoutMs = kReplyTimeoutMs;
    const QString config =
        scratch.write("host.json", hostConfig(sim.port(), {{"w7", 7, "0", 2}}, settings));

    // A short settle time, so that the settle on opening (by default as
    // long as the reply timeout) is over and the host is in its reply wait.
    LiveProcess host;
    ASSERT_TRUE(host.start(hostPath(), {"--library", libraryPath(), "--settle-ms", "100", "poll",
                                        "--config", config}));
    // The probe has gone out once the simulator has seen a frame; give the
    // host a moment to be deep in its wait.
    QThread::msleep(500);

    QElapsedTimer clock;
    clock.start();
    const int exitCode = host.endWith(GetParam().number, runTimeoutMs);
    const qint64 tookMs = clock.elapsed();
    const QJsonObject report = sim.stop();

    // Stopped on a silent line, so nothing was ever read: the summary says
    // so, and so does the exit status.
    EXPECT_EQ(exitCode, exitValuesNotFresh) << host.err().toStdString();
    EXPECT_LT(tookMs, kPromptMs) << "the host took " << tookMs << " ms to end";
    std::printf("host ended %lld ms after %s\n", static_cast<long long>(tookMs), GetParam().name);
    EXPECT_GE(report.value("frames").toObject().value("probe").toInt(), 1)
        << "the host never sent a frame";
    EXPECT_TRUE(host.out().contains(QStringLiteral("exchanges ("))) << host.out().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Signals, Interrupted,
                         ::testing::Values(SignalCase{"SIGINT", SIGINT},
                                           SignalCase{"SIGTERM", SIGTERM},
                                           SignalCase{"SIGHUP", SIGHUP}),
                         [](const ::testing::TestParamInfo<SignalCase> &info) {
                             return std::string(info.param.name);
                         });

} // namespace
