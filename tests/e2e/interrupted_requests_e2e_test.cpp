// A read or write still waiting when a signal ends the host says it was
// interrupted, never that the wait for an answer ran out.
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
    // What the plain line says after the outcome: a write whose frame went
    // out says what the image now shows.
    const char *plainRest;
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
        ASSERT_TRUE(sim.start({"--no-reply", "1"}, &error)) << error.toStdString();
        Scratch scratch;
        Settings settings;
        settings.replyTimeoutMs = 5000; // the host waits on its first frame
        const QString config = scratch.write("host.json", hostConfig(sim.port(), {}, settings));
        QStringList arguments =
            QStringList{"--library", libraryPath(), "--quiet", "--config", config} +
            GetParam().arguments;
        if (json)
            arguments << "--json";
        LiveProcess host;
        ASSERT_TRUE(host.start(hostPath(), arguments));
        QThread::msleep(1000);
        const int status = host.endWith(SIGINT);
        const QJsonObject report = sim.stop();
        EXPECT_GE(report.value("injected").toObject().value("no_reply").toInt(), 1)
            << "the frame went out and was left unanswered";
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
            EXPECT_EQ(r.value("detail").toString(), "interrupted before an answer came");
        } else {
            EXPECT_TRUE(
                host.out().contains(QStringLiteral(": interrupted before an answer came%1\n")
                                        .arg(QLatin1String(GetParam().plainRest))))
                << host.out().toStdString();
            EXPECT_FALSE(host.out().contains("no answer within")) << host.out().toStdString();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Host, InterruptedRequest,
                         ::testing::Values(WaitingCase{"read", {"read", "7:0"}, "reads", ""},
                                           WaitingCase{"write",
                                                       {"write", "7:0=1"},
                                                       "writes",
                                                       "; image: unread, unconfirmed write"}),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
