// A lost port: every value the host showed is stale at once, with the
// reason, in the live lines and in JSON, and the run ends in the port's
// exit status whatever the command.
#include "e2e_config.h"
#include "exit_status.h"
#include "tool_process.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <memory>

using namespace e2e;

namespace
{

// The simulator ends while the host polls; the pseudo-terminal's number is
// held so that no other test's simulator gets the path the host reopens.
class PortLoss : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        QString error;
        ASSERT_TRUE(sim.start({"--set", "0x80=2A00"}, &error)) << error.toStdString();
        config = scratch.write(
            "host.json", hostConfig(sim.port(), {{"answer", 7, "0", 1}, {"lamp", 0, "0", 1}}));
    }
    void TearDown() override
    {
        if (held >= 0)
            ::close(held);
    }
    void loseThePort()
    {
        held = ::open(sim.port().toLocal8Bit().constData(), O_RDWR | O_NOCTTY);
        ASSERT_GE(held, 0) << sim.port().toStdString();
        sim.stop();
    }

    Simulator sim;
    Scratch scratch;
    QString config;
    int held = -1;
};

TEST_F(PortLoss, MakesEveryValueStaleAtOnce)
{
    LiveProcess host;
    // A maximum age far beyond the test: only the loss can make them stale.
    ASSERT_TRUE(host.start(
        hostPath(), {"--library", libraryPath(), "poll", "--config", config, "--max-age", "600"}));
    ASSERT_TRUE(host.waitForOutput("answer = 42\n"));
    ASSERT_TRUE(host.waitForOutput("lamp   = 0\n")) << host.out().toStdString();
    loseThePort();
    ASSERT_TRUE(host.waitForError("line lost on " + sim.port())) << host.err().toStdString();
    const bool answer = host.waitForOutput("answer = 42 (stale: port lost,", 10000);
    const bool lamp = host.waitForOutput("lamp   = 0 (stale: port lost,", 10000);
    EXPECT_EQ(host.terminate(), exitPort);
    EXPECT_TRUE(answer && lamp) << host.out().toStdString();
}

TEST_F(PortLoss, JsonStatesSayStaleWithTheReason)
{
    LiveProcess host;
    ASSERT_TRUE(host.start(hostPath(), {"--library", libraryPath(), "poll", "--config", config,
                                        "--json", "--max-age", "600", "--duration", "4"}));
    // JSON prints only the end: give the poll time to read both values, then take the port away.
    ::usleep(1500 * 1000);
    loseThePort();
    ASSERT_TRUE(host.waitForError("line lost on " + sim.port())) << host.err().toStdString();
    const int status = host.terminate();
    const QStringList lines = host.out().split('\n', Qt::SkipEmptyParts);
    ASSERT_FALSE(lines.isEmpty()) << host.err().toStdString();
    const QJsonObject out = QJsonDocument::fromJson(lines.last().toUtf8()).object();
    EXPECT_EQ(status, exitPort);
    EXPECT_EQ(out.value("exitStatus").toInt(), exitPort);
    EXPECT_EQ(out.value("stats").toObject().value("outage").toObject().value("status").toString(),
              "portLost");
    for (const char *name : {"answer", "lamp"}) {
        const QJsonObject state = out.value("states").toObject().value(name).toObject();
        EXPECT_EQ(state.value("state").toString(), "stale") << name << lines.last().toStdString();
        EXPECT_EQ(state.value("reason").toString(), "port lost") << name;
        // The last good value is still shown, marked stale.
        EXPECT_EQ(out.value("values").toObject().value(name).toArray().size(), 1) << name;
    }
}

// read, write and stats end in the port's status too when the port goes
// while they wait on a silent line.
struct Command {
    QStringList arguments;
};

// CTest names the test by this: the command line, not the bytes of its words.
void PrintTo(const Command &c, std::ostream *os)
{
    *os << c.arguments.join(' ').toStdString();
}

class PortLossCommand : public ::testing::TestWithParam<Command>
{
};

TEST_P(PortLossCommand, EndsInThePortsStatus)
{
    Simulator sim;
    QString error;
    ASSERT_TRUE(sim.start({"--no-reply", "1"}, &error)) << error.toStdString();
    Scratch scratch;
    const QString config =
        scratch.write("host.json", hostConfig(sim.port(), {{"answer", 7, "0", 1}}));
    LiveProcess host;
    ASSERT_TRUE(host.start(hostPath(), QStringList{"--library", libraryPath(), "--config", config,
                                                   "--reply-timeout", "500"} +
                                           GetParam().arguments));
    ::usleep(700 * 1000);
    const int held = ::open(sim.port().toLocal8Bit().constData(), O_RDWR | O_NOCTTY);
    ASSERT_GE(held, 0);
    const QJsonObject report = sim.stop();
    // The simulator saw the host's frames and answered none.
    EXPECT_GE(report.value("injected").toObject().value("no_reply").toInt(), 1)
        << QJsonDocument(report).toJson().toStdString();
    const bool lost = host.waitForError("line lost on " + sim.port());
    const bool said = lost && host.waitForError("was lost 1 time(s) during the run");
    const int status = host.terminate();
    ::close(held);
    EXPECT_TRUE(lost && said) << host.err().toStdString();
    EXPECT_EQ(status, exitPort) << host.err().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Host, PortLossCommand,
                         ::testing::Values(Command{{"read", "--wait", "3", "7:0"}},
                                           Command{{"write", "--wait", "3", "7:0=1"}},
                                           Command{{"stats", "--duration", "3"}}));

// A port that cannot be opened still gives --json an object to read.
TEST(PortMissing, JsonSaysWhyWithTheStatus)
{
    for (const char *command : {"poll", "read", "write", "stats"}) {
        QStringList arguments{"--port", "/nonexistent/tty", "--json", command};
        if (QLatin1String(command) == QLatin1String("read"))
            arguments << "7:0";
        if (QLatin1String(command) == QLatin1String("write"))
            arguments << "7:0=1";
        if (QLatin1String(command) == QLatin1String("poll"))
            arguments << "7:0";
        const ToolRun run = runHost(arguments);
        ASSERT_TRUE(run.finished);
        EXPECT_EQ(run.exitCode, exitPort) << command << run.err.toStdString();
        const QJsonObject out = run.json();
        EXPECT_EQ(out.value("exitStatus").toInt(), exitPort) << command << run.out.toStdString();
        EXPECT_TRUE(out.value("error").toString().contains("/nonexistent/tty")) << command;
    }
}

} // namespace
