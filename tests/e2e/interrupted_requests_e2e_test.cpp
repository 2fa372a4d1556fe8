// A read or write still waiting when a signal ends the host says it was
// interrupted, never that the wait for an answer ran out; a write says
// whether its frame went out at all (in link mode an unanswered probe goes
// first, and the write's own frame is never sent).
#include "e2e_config.h"
#include "exit_status.h"
#include "tool_process.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QThread>

#include <csignal>

#include <gtest/gtest.h>

using namespace e2e;

namespace
{

struct WaitingCase {
    const char *name;
    QStringList arguments;
    const char *key; // the JSON array of the results
    // What the plain line says after the outcome: a write says what the
    // image now shows.
    const char *plainRest;
    bool relay = false;
    const char *detail = "interrupted before an answer came";
    // The line settles for 200 ms after opening, so that the frames go out
    // before the signal; with the default (the reply timeout, 5 s) the
    // signal comes while it settles and nothing has been sent.
    bool settlesLong = false;
};

// CTest names the test by this: what the case is, not its bytes.
void PrintTo(const WaitingCase &c, std::ostream *os)
{
    *os << c.name;
}

class InterruptedRequest : public ::testing::TestWithParam<WaitingCase>
{
};

TEST_P(InterruptedRequest, SaysItWasInterrupted)
{
    for (const bool json : {false, true}) {
        Simulator sim;
        QString error;
        const QStringList simArguments = GetParam().relay
                                             ? QStringList{"--relay", "--no-reply", "1"}
                                             : QStringList{"--no-reply", "1"};
        ASSERT_TRUE(sim.start(simArguments, &error)) << error.toStdString();
        Scratch scratch;
        Settings settings;
        settings.replyTimeoutMs = 5000; // the host waits on its first frame
        settings.relayMode = GetParam().relay ? 1 : 0;
        const QString config = scratch.write("host.json", hostConfig(sim.port(), {}, settings));
        QStringList arguments =
            QStringList{"--library", libraryPath(), "--quiet", "--config", config} +
            GetParam().arguments;
        if (!GetParam().settlesLong)
            arguments << "--settle-ms"
                      << "200";
        if (json)
            arguments << "--json";
        LiveProcess host;
        ASSERT_TRUE(host.start(hostPath(), arguments));
        QThread::msleep(1000);
        const int status = host.endWith(SIGINT);
        const QJsonObject report = sim.stop();
        if (GetParam().settlesLong) {
            EXPECT_EQ(sumOf(report.value("frames").toObject()), 0) << "nothing was sent";
        } else {
            EXPECT_GE(report.value("injected").toObject().value("no_reply").toInt(), 1)
                << "the frame went out and was left unanswered";
        }
        EXPECT_EQ(status, exitRequestFailed) << host.err().toStdString();
        if (json) {
            const QStringList lines = host.out().split('\n', Qt::SkipEmptyParts);
            ASSERT_FALSE(lines.isEmpty());
            const QJsonObject r = QJsonDocument::fromJson(lines.last().toUtf8())
                                      .object()
                                      .value(GetParam().key)
                                      .toArray()
                                      .at(0)
                                      .toObject();
            EXPECT_EQ(r.value("status").toString(), "interrupted") << lines.last().toStdString();
            EXPECT_EQ(r.value("detail").toString(), QLatin1String(GetParam().detail));
        } else {
            // A write interrupted while the line settles may have had its
            // frame built (the image then shows it, unconfirmed) or not yet,
            // as the signal falls: both lines are true.
            const QString line = QStringLiteral(": %1%2").arg(QLatin1String(GetParam().detail),
                                                              QLatin1String(GetParam().plainRest));
            const bool settling = GetParam().settlesLong;
            EXPECT_TRUE(host.out().contains(line + '\n') ||
                        (settling && host.out().contains(line + ", unconfirmed write\n")))
                << host.out().toStdString();
            EXPECT_FALSE(host.out().contains("no answer within")) << host.out().toStdString();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Host, InterruptedRequest,
    ::testing::Values(
        WaitingCase{"read", {"read", "7:0"}, "reads", ""},
        WaitingCase{"write",
                    {"write", "7:0=1"},
                    "writes",
                    "; image: unread, unconfirmed write",
                    false,
                    "interrupted before its frame was sent: the controller did not "
                    "answer the probe"},
        WaitingCase{
            "relayWrite", {"write", "7:0=1"}, "writes", "; image: unread, unconfirmed write", true},
        WaitingCase{"writeWhileSettling",
                    {"write", "7:0=1"},
                    "writes",
                    "; image: unread",
                    true,
                    "interrupted before its frame was sent",
                    true}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
