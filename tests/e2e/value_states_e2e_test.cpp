// How true the values tarvik-host shows are, when the line is silent, falls
// silent or comes back: no number without a good reply, stale values said
// to be stale, outages in the summary and in the exit status. The silences
// are the simulator's own --no-reply fault, counted in its report; a relay
// between two pseudo-terminals lets one simulator follow another on the
// line while the host keeps its port open.
#include "e2e_config.h"
#include "exit_status.h"
#include "pty_relay.h"
#include "tool_process.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QJsonArray>
#include <QtCore/QRegularExpression>
#include <QtCore/QThread>

#include <gtest/gtest.h>

using namespace e2e;

namespace
{

const QList<Variable> variables = {
    {"bits0", 0, "1A", 12}, {"bits5", 5, "3", 9}, {"words7", 7, "2", 6}, {"words9", 9, "0", 2}};

Settings quickSettings()
{
    Settings s;
    s.replyTimeoutMs = 30;
    return s;
}

// Waits (bounded) until cond holds; false after timeoutMs.
template <typename Cond> bool waitUntil(Cond cond, int timeoutMs = runTimeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!cond()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QThread::msleep(20);
    }
    return true;
}

TEST(SilentLine, PollOnceShowsNoNumberAndNamesEveryVariable)
{
    Simulator sim;
    QString error;
    ASSERT_TRUE(sim.start({"--set", patternHex(), "--no-reply", "1"}, &error))
        << error.toStdString();
    Scratch scratch;
    const QString config =
        scratch.write("host.json", hostConfig(sim.port(), variables, quickSettings()));

    const ToolRun json = runHost({"poll", "--config", config, "--once", "--json", "--wait", "2"});
    const ToolRun plain = runHost({"poll", "--config", config, "--once", "--wait", "1"});
    const QJsonObject report = sim.stop();
    ASSERT_TRUE(json.finished && plain.finished);
    EXPECT_GT(report.value("injected").toObject().value("no_reply").toInt(), 0);

    EXPECT_EQ(json.exitCode, exitValuesNotFresh) << json.err.toStdString();
    const QJsonObject values = json.json().value("values").toObject();
    const QJsonObject states = json.json().value("states").toObject();
    ASSERT_EQ(values.size(), variables.size()) << json.out.toStdString();
    for (const Variable &v : variables) {
        EXPECT_TRUE(values.value(v.name).isNull()) << v.name;
        const QJsonObject state = states.value(v.name).toObject();
        EXPECT_EQ(state.value("state").toString(), "unread") << v.name;
        EXPECT_TRUE(state.contains("ageMs") && state.value("ageMs").isNull()) << v.name;
        EXPECT_EQ(state.value("states").toArray(), QJsonArray{"unread"}) << v.name;
        EXPECT_TRUE(json.err.contains(v.name))
            << "names " << v.name << ": " << json.err.toStdString();
    }
    EXPECT_TRUE(json.err.contains("no good reply")) << json.err.toStdString();
    const QJsonObject outage = json.json().value("stats").toObject().value("outage").toObject();
    EXPECT_EQ(outage.value("status").toString(), "failing");
    EXPECT_TRUE(outage.value("lastGoodReplyAgoMs").isNull());
    EXPECT_GE(outage.value("longestWithoutGoodReplyMs").toInt(), 2000);

    // The table: a dash where a number would be, for every variable.
    EXPECT_EQ(plain.exitCode, exitValuesNotFresh);
    for (const Variable &v : variables) {
        const QRegularExpression row(QStringLiteral("^%1 .* unread +- +-$").arg(v.name),
                                     QRegularExpression::MultilineOption);
        EXPECT_TRUE(row.match(plain.out).hasMatch()) << v.name << ":\n" << plain.out.toStdString();
    }
    EXPECT_TRUE(plain.out.contains("line: no good reply since the start"))
        << plain.out.toStdString();
}

enum class LastLine { Fresh, Stale, FreshAgain };

// Waits until the last plain line of every variable shows it fresh, stale,
// or fresh after a stale one.
bool waitForLastLines(LiveProcess *host, LastLine want)
{
    return waitUntil([&] {
        // Reads what the host printed meanwhile (the text never comes).
        host->waitForOutput(QStringLiteral("\x01"), 50);
        const QStringList lines = host->out().split('\n');
        for (const Variable &v : variables) {
            const QRegularExpression of(QStringLiteral("\\] %1 +=").arg(v.name));
            int last = -1;
            int lastStale = -1;
            for (int i = 0; i < lines.size(); ++i) {
                if (!of.match(lines.at(i)).hasMatch())
                    continue;
                last = i;
                if (lines.at(i).contains("(stale: "))
                    lastStale = i;
            }
            const bool ok = want == LastLine::Stale   ? last >= 0 && lastStale == last
                            : want == LastLine::Fresh ? last >= 0 && lastStale < last
                                                      : lastStale >= 0 && last > lastStale;
            if (!ok)
                return false;
        }
        return true;
    });
}

class LineHandOver : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        QString error;
        ASSERT_TRUE(relay.start(&error)) << error.toStdString();
        config =
            scratch.write("host.json", hostConfig(relay.hostSide(), variables, quickSettings()));
    }

    // The next simulator on the controller's end of the line.
    void serve(Simulator *sim, const QStringList &faults)
    {
        QString error;
        ASSERT_TRUE(sim->start(
            QStringList{"--device", relay.simSide(), "--set", patternHex()} + faults, &error))
            << error.toStdString();
    }

    // Waits until the host has had replies carried to it since the mark.
    bool repliesSince(long long mark) const
    {
        return waitUntil([&] { return relay.toHost() > mark + 200; });
    }

    PtyRelay relay;
    Scratch scratch;
    QString config;
};

TEST_F(LineHandOver, UnreadValuesTurnFreshWhenTheLineComesBack)
{
    Simulator silent;
    serve(&silent, {"--no-reply", "1"});
    LiveProcess host;
    ASSERT_TRUE(host.start(hostPath(), {"--library", libraryPath(), "poll", "--config", config,
                                        "--once", "--json", "--wait", "20"}));
    // Long enough for several dropped exchanges.
    QThread::msleep(600);
    const QJsonObject silentReport = silent.stop();
    EXPECT_GT(silentReport.value("injected").toObject().value("no_reply").toInt(), 0);
    EXPECT_EQ(relay.toHost(), 0) << "the silent controller answered";

    Simulator back;
    serve(&back, {});
    ASSERT_TRUE(host.waitForOutput("\"values\"")) << host.err().toStdString();
    const int status = host.terminate();
    const QJsonObject report = back.stop();
    EXPECT_EQ(status, exitOk) << "--once ends well when every value came: "
                              << host.err().toStdString();

    const QJsonObject out = [&] {
        ToolRun r;
        r.out = host.out();
        return r.json();
    }();
    const ControllerModel memory = Simulator::memoryOf(report);
    for (const Variable &v : variables) {
        EXPECT_EQ(out.value("states").toObject().value(v.name).toObject().value("state").toString(),
                  "fresh")
            << v.name;
        EXPECT_EQ(numbers(out.value("values").toObject().value(v.name)), expectedValues(memory, v))
            << v.name;
    }
    const QJsonObject outage = out.value("stats").toObject().value("outage").toObject();
    EXPECT_EQ(outage.value("status").toString(), "good");
    EXPECT_GE(outage.value("longestWithoutGoodReplyMs").toInt(), 500);
    EXPECT_GT(outage.value("droppedExchanges").toInt(), 0);
}

TEST_F(LineHandOver, ALineThatFallsSilentLeavesStaleValuesAndTheStatusSaysSo)
{
    Simulator good;
    serve(&good, {});
    LiveProcess host;
    // The maximum age is long: the values turn stale because the station
    // keeps failing, not because they grew old.
    ASSERT_TRUE(host.start(hostPath(), {"--library", libraryPath(), "poll", "--config", config,
                                        "--duration", "3", "--json", "--max-age", "60"}));
    ASSERT_TRUE(repliesSince(0));
    const QJsonObject goodReport = good.stop();

    Simulator silent;
    serve(&silent, {"--no-reply", "1"});
    ASSERT_TRUE(host.waitForOutput("\"values\"")) << host.err().toStdString();
    const int status = host.terminate();
    const QJsonObject report = silent.stop();
    EXPECT_GT(report.value("injected").toObject().value("no_reply").toInt(), 0);
    EXPECT_EQ(status, exitValuesNotFresh) << host.err().toStdString();
    EXPECT_TRUE(host.err().contains("stale at the end")) << host.err().toStdString();

    ToolRun r;
    r.out = host.out();
    const QJsonObject out = r.json();
    // The last good values are still shown, for what they are: true, but old.
    const ControllerModel memory = Simulator::memoryOf(goodReport);
    for (const Variable &v : variables) {
        const QJsonObject state = out.value("states").toObject().value(v.name).toObject();
        EXPECT_EQ(state.value("state").toString(), "stale") << v.name;
        EXPECT_LT(state.value("ageMs").toInt(), 60000) << v.name;
        EXPECT_GT(state.value("ageMs").toInt(), 0) << v.name;
        EXPECT_EQ(numbers(out.value("values").toObject().value(v.name)), expectedValues(memory, v))
            << v.name;
    }
    const QJsonObject outage = out.value("stats").toObject().value("outage").toObject();
    EXPECT_EQ(outage.value("status").toString(), "failing");
    EXPECT_GE(outage.value("exchangesFailedSinceGood").toInt(), 2);
    EXPECT_GT(outage.value("lastGoodReplyAgoMs").toInt(), 0);
}

TEST_F(LineHandOver, ARunThatEndsRightAfterADroppedExchangeShowsNoValueFresh)
{
    Simulator good;
    serve(&good, {});
    LiveProcess host;
    // A maximum age far beyond the run: only the station's failure can make
    // the values stale. The trace shows when the first exchange is dropped.
    ASSERT_TRUE(host.start(hostPath(), {"--library", libraryPath(), "poll", "--config", config,
                                        "--json", "--max-age", "600", "--trace"}));
    ASSERT_TRUE(repliesSince(0));
    const QJsonObject goodReport = good.stop();

    Simulator silent;
    serve(&silent, {"--no-reply", "1"});
    ASSERT_TRUE(host.waitForError(": dropped: ")) << "no exchange was dropped";
    const int status = host.terminate();
    const QJsonObject report = silent.stop();
    EXPECT_GT(report.value("injected").toObject().value("no_reply").toInt(), 0);
    EXPECT_EQ(status, exitValuesNotFresh) << host.err().right(2000).toStdString();
    EXPECT_TRUE(host.err().contains("stale at the end: bits0 (station failed)"))
        << host.err().right(2000).toStdString();

    ToolRun r;
    r.out = host.out();
    const QJsonObject out = r.json();
    EXPECT_EQ(out.value("exitStatus").toInt(), exitValuesNotFresh);
    const ControllerModel memory = Simulator::memoryOf(goodReport);
    for (const Variable &v : variables) {
        const QJsonObject state = out.value("states").toObject().value(v.name).toObject();
        EXPECT_EQ(state.value("state").toString(), "stale") << v.name;
        EXPECT_EQ(state.value("reason").toString(), "station failed") << v.name;
        EXPECT_TRUE(state.value("states").toArray().contains("station failed")) << v.name;
        EXPECT_LT(state.value("ageMs").toInt(), 600000) << v.name;
        // The last good values are still shown.
        EXPECT_EQ(numbers(out.value("values").toObject().value(v.name)), expectedValues(memory, v))
            << v.name;
    }
    EXPECT_GE(
        out.value("stats").toObject().value("outage").toObject().value("droppedExchanges").toInt(),
        1);
}

TEST_F(LineHandOver, ASilencePastTheMaximumAgeEndsInTheOutageStatus)
{
    Simulator first;
    serve(&first, {"--counter", "7:2", "--tick", "20"});
    LiveProcess host;
    ASSERT_TRUE(host.start(hostPath(), {"--library", libraryPath(), "poll", "--config", config,
                                        "--max-age", "0.4", "--interval", "20"}));
    // Plain lines: a value is printed when it changes, when it turns stale
    // and when it is fresh again.
    ASSERT_TRUE(waitForLastLines(&host, LastLine::Fresh)) << host.out().toStdString();
    first.stop();

    Simulator silent;
    serve(&silent, {"--no-reply", "1"});
    ASSERT_TRUE(waitForLastLines(&host, LastLine::Stale)) << host.out().toStdString();
    QThread::msleep(500); // well past the maximum age
    const QJsonObject silentReport = silent.stop();
    EXPECT_GT(silentReport.value("injected").toObject().value("no_reply").toInt(), 0);

    Simulator back;
    serve(&back, {"--counter", "7:2", "--tick", "20"});
    // Every value is printed fresh again.
    ASSERT_TRUE(waitForLastLines(&host, LastLine::FreshAgain))
        << host.out().toStdString() << host.err().toStdString();
    const int status = host.terminate();
    back.stop();

    EXPECT_EQ(status, exitOutage) << host.err().toStdString();
    EXPECT_TRUE(host.err().contains("longer than the max age")) << host.err().toStdString();
    // Fresh again at the end, in the final table.
    const QRegularExpression row("^words7 .* fresh ", QRegularExpression::MultilineOption);
    EXPECT_TRUE(row.match(host.out()).hasMatch()) << host.out().toStdString();
    // The summary's longest silence covers the silent controller's time.
    const QRegularExpression longest("longest without a good reply ([0-9.]+) s");
    const QRegularExpressionMatch m = longest.match(host.out());
    ASSERT_TRUE(m.hasMatch()) << host.out().toStdString();
    EXPECT_GE(m.captured(1).toDouble(), 0.5);
}

} // namespace
