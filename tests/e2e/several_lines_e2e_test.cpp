// Several lines in one run of the host: a --port group per line, each line
// on its own driver instance and exchange thread, two simulators on two
// pseudo-terminals. The lines' values never mix, a write goes out on its own
// line only, and a lost line leaves the other polling.
#include "e2e_config.h"
#include "exit_status.h"
#include "tool_process.h"

#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QRegularExpression>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

using namespace e2e;

namespace
{

// Two simulators that hold different values at the same addresses: word 7:0
// is 42 on the first line and 7 on the second, 7:1 is 1000 and 2000.
class TwoLines : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        QString error;
        ASSERT_TRUE(first.start({"--set", "0x80=2A00E803"}, &error)) << error.toStdString();
        ASSERT_TRUE(second.start({"--set", "0x80=0700D007"}, &error)) << error.toStdString();
        // The same names on both lines: only the line tells them apart.
        const QList<Variable> variables{{"answer", 7, "0", 1}, {"pair", 7, "0", 2}};
        firstConfig = scratch.write("first.json", hostConfig(first.port(), variables));
        secondConfig = scratch.write("second.json", hostConfig(second.port(), variables));
    }

    QStringList bothLines() const
    {
        return {"--config", firstConfig,   "--port",   first.port(),
                "--port",   second.port(), "--config", secondConfig};
    }

    Simulator first;
    Simulator second;
    Scratch scratch;
    QString firstConfig;
    QString secondConfig;
};

// The table row of a variable: "LINE  NAME  where  state  age  values".
QString rowOf(const QString &out, const QString &line, const QString &name)
{
    const QRegularExpression row(
        QStringLiteral("^%1 +%2 +area .*$")
            .arg(QRegularExpression::escape(line), QRegularExpression::escape(name)),
        QRegularExpression::MultilineOption);
    return row.match(out).captured(0);
}

TEST_F(TwoLines, TheTableShowsEachLinesValuesBesideItsLine)
{
    const ToolRun run = runHost(QStringList{"--quiet", "poll", "--once"} + bothLines());
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, exitOk) << run.err.toStdString();
    EXPECT_TRUE(run.out.contains(
        QRegularExpression("^line +name +where", QRegularExpression::MultilineOption)))
        << run.out.toStdString();
    EXPECT_TRUE(rowOf(run.out, first.port(), "answer").endsWith("  42")) << run.out.toStdString();
    EXPECT_TRUE(rowOf(run.out, first.port(), "pair").endsWith("  42 1000"))
        << run.out.toStdString();
    EXPECT_TRUE(rowOf(run.out, second.port(), "answer").endsWith("  7")) << run.out.toStdString();
    EXPECT_TRUE(rowOf(run.out, second.port(), "pair").endsWith("  7 2000"))
        << run.out.toStdString();
    // Each line's status lines name it.
    EXPECT_TRUE(run.out.contains(first.port() + ": line: good")) << run.out.toStdString();
    EXPECT_TRUE(run.out.contains(second.port() + ": line: good")) << run.out.toStdString();
    // Each simulator was asked by its own line.
    for (Simulator *sim : {&first, &second})
        EXPECT_GE(sim->stop().value("frames").toObject().value("word_read").toInt(), 1);
}

TEST_F(TwoLines, JsonGivesOneObjectPerLineWithItsOwnValues)
{
    const ToolRun run = runHost(QStringList{"poll", "--once", "--json"} + bothLines());
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, exitOk) << run.err.toStdString();
    const QJsonObject out = run.json();
    EXPECT_EQ(out.value("exitStatus").toInt(), exitOk);
    const QJsonArray lines = out.value("lines").toArray();
    ASSERT_EQ(lines.size(), 2) << run.out.toStdString();
    const struct {
        QString port;
        QList<int> answer;
        QList<int> pair;
    } expected[] = {{first.port(), {42}, {42, 1000}}, {second.port(), {7}, {7, 2000}}};
    for (int i = 0; i < 2; ++i) {
        const QJsonObject line = lines.at(i).toObject();
        EXPECT_EQ(line.value("line").toString(), expected[i].port);
        const QJsonObject values = line.value("values").toObject();
        EXPECT_EQ(numbers(values.value("answer")), expected[i].answer) << i;
        EXPECT_EQ(numbers(values.value("pair")), expected[i].pair) << i;
        // Every line's statistics count its own exchanges only.
        EXPECT_GE(line.value("stats").toObject().value("goodReplies").toInt(), 1) << i;
    }
}

TEST_F(TwoLines, CsvNamesEachColumnWithItsLine)
{
    const QString csv = scratch.path("values.csv");
    const ToolRun run =
        runHost(QStringList{"--quiet", "poll", "--once", "--csv", csv} + bothLines());
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, exitOk) << run.err.toStdString();
    QFile file(csv);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Text));
    const QStringList lines = QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
    ASSERT_GE(lines.size(), 2) << lines.join('\n').toStdString();
    const QString a = first.port();
    const QString b = second.port();
    EXPECT_EQ(lines.first(), QStringLiteral("time,seconds,%1 answer,%1 pair[0],%1 pair[1],"
                                            "%2 answer,%2 pair[0],%2 pair[1],stale")
                                 .arg(a, b));
    EXPECT_EQ(lines.last().split(',').mid(2),
              (QStringList{"42", "42", "1000", "7", "7", "2000", ""}))
        << lines.last().toStdString();
}

TEST_F(TwoLines, TraceLinesBeginWithTheirLine)
{
    const ToolRun run = runHost(QStringList{"--quiet", "--trace", "poll", "--once"} + bothLines());
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, exitOk) << run.err.toStdString();
    for (const Simulator *sim : {&first, &second})
        EXPECT_TRUE(run.err.contains("tarvik-host: " + sim->port() + ": tx "))
            << run.err.toStdString();
}

TEST_F(TwoLines, AWriteOnTheSecondLineReachesOnlyTheSecondSimulator)
{
    // Each line writes its own address: what each simulator holds afterwards
    // says which line's write reached it.
    const ToolRun run =
        runHost({"--port", first.port(), "write", "7:3=11", "--port", second.port(), "7:4=22,23"});
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, exitOk) << run.err.toStdString() << run.out.toStdString();
    EXPECT_TRUE(run.out.contains("line " + first.port() + ":\n7:3=11: done"))
        << run.out.toStdString();
    EXPECT_TRUE(run.out.contains("line " + second.port() + ":\n7:4=22,23: done"))
        << run.out.toStdString();
    const QJsonObject firstReport = first.stop();
    const QJsonObject secondReport = second.stop();
    const ControllerModel one = Simulator::memoryOf(firstReport);
    const ControllerModel two = Simulator::memoryOf(secondReport);
    EXPECT_EQ(one.words(7, 3, 3), (QList<int>{11, 0, 0}));
    EXPECT_EQ(two.words(7, 3, 3), (QList<int>{0, 22, 23}));
    EXPECT_EQ(firstReport.value("frames").toObject().value("byte_write").toInt(), 1)
        << QJsonDocument(firstReport).toJson().toStdString();
    EXPECT_EQ(secondReport.value("frames").toObject().value("byte_write").toInt(), 1);
}

// The first line's simulator ends while both lines poll: its values go stale
// for the lost port, the second line's counter goes on counting, and the run
// ends in the port's status, naming the lost port.
TEST(TwoLinesOneLost, TheOtherLineGoesOnPolling)
{
    Simulator first;
    Simulator second;
    QString error;
    ASSERT_TRUE(first.start({"--set", "0x80=2A00"}, &error)) << error.toStdString();
    ASSERT_TRUE(second.start({"--counter", "7:0", "--tick", "100"}, &error)) << error.toStdString();
    LiveProcess host;
    ASSERT_TRUE(host.start(hostPath(),
                           {"--library", libraryPath(), "--quiet", "poll", "--max-age", "600",
                            "--port", first.port(), "7:0:1", "--port", second.port(), "7:0:1"}));
    // Plain lines pad the port to the widest line's: /dev/pts/9 and
    // /dev/pts/16 are followed by different runs of spaces.
    const auto valueOf = [](const QString &port) {
        return QRegularExpression::escape(port) + " +7:0:1 = ";
    };
    ASSERT_EQ(host.waitForMatches("(" + valueOf(first.port()) + "42)\n", 1).size(), 1)
        << host.out().toStdString();
    ASSERT_EQ(host.waitForMatches("(" + valueOf(second.port()) + ")", 1).size(), 1)
        << host.out().toStdString();
    // The pseudo-terminal's number is held so that no other simulator takes
    // the path the host tries to reopen.
    const int held = ::open(first.port().toLocal8Bit().constData(), O_RDWR | O_NOCTTY);
    ASSERT_GE(held, 0);
    first.stop();
    const bool stale =
        host.waitForMatches("(" + valueOf(first.port()) + "42 \\(stale: port lost,)", 1, 10000)
            .size() == 1;
    // After the loss the second line's value changes, more than once.
    const QString secondValue = valueOf(second.port()) + "(\\d+)";
    const int beforeLoss = host.out().count(QRegularExpression(secondValue));
    const QStringList seen = host.waitForMatches(secondValue, beforeLoss + 3, 10000);
    const bool counting = seen.size() >= beforeLoss + 3;
    const int status = host.terminate();
    ::close(held);
    EXPECT_TRUE(stale) << host.out().toStdString();
    EXPECT_TRUE(counting) << host.out().toStdString();
    EXPECT_EQ(status, exitPort) << host.err().toStdString();
    EXPECT_TRUE(host.err().contains("the port " + first.port() + " was lost"))
        << host.err().toStdString();
    EXPECT_FALSE(host.err().contains("the port " + second.port() + " was lost"))
        << host.err().toStdString();
    EXPECT_TRUE(host.out().contains(second.port() + ": line: good")) << host.out().toStdString();
}

// Command lines of several lines that are refused before anything is sent.
struct Refused {
    QStringList arguments; // PORT1 and PORT2 stand for the two ports
    const char *message;
};

void PrintTo(const Refused &r, std::ostream *os)
{
    *os << r.arguments.join(' ').toStdString();
}

class SeveralLinesRefused : public ::testing::TestWithParam<Refused>
{
};

TEST_P(SeveralLinesRefused, SaysWhyAndSendsNothing)
{
    Simulator first;
    Simulator second;
    QString error;
    ASSERT_TRUE(first.start({}, &error)) << error.toStdString();
    ASSERT_TRUE(second.start({}, &error)) << error.toStdString();
    QStringList arguments = GetParam().arguments;
    arguments.replaceInStrings("PORT1", first.port());
    arguments.replaceInStrings("PORT2", second.port());
    const ToolRun run = runHost(arguments);
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, exitUsage) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(QLatin1String(GetParam().message))) << run.err.toStdString();
    EXPECT_EQ(first.stop().value("frames").toObject().value("word_read").toInt(), 0);
    EXPECT_EQ(second.stop().value("frames").toObject().value("word_read").toInt(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Host, SeveralLinesRefused,
    ::testing::Values(
        Refused{{"poll", "--port", "PORT1", "7:0", "--port", "PORT2", "7:0", "--once"},
                "'--once' after the second --port"},
        Refused{{"poll", "--port", "PORT1", "7:0", "--port", "PORT1", "7:0"},
                "two lines on the port"},
        Refused{{"poll", "--port", "PORT1", "7:0", "--port", "PORT2"},
                "poll needs --config with the variables to poll, or targets"},
        Refused{{"stats", "--port", "PORT1", "--port", "PORT2"}, "stats shows one line"},
        Refused{{"write", "--json", "--port", "PORT1", "7:0=1", "--port", "PORT2", "7:0=1"},
                "leave out --json"}));

} // namespace
