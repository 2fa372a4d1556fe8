// What a screen sees of a written range after the host's write: the
// controller's value once the write is acknowledged, a value the controller
// does not have when it was dropped, and a write not yet confirmed when the
// wait ran out with its frame unanswered. Each write goes out behind a
// probe; the simulator's seeded fault stream answers the first write's two
// frames and leaves the next unanswered, so the second write meets a word
// the first one made the controller's.
#include "e2e_config.h"
#include "exit_status.h"
#include "tool_process.h"

#include <QtCore/QJsonArray>

#include <gtest/gtest.h>

using namespace e2e;

namespace
{

struct WriteStateCase {
    const char *name;
    QStringList simFaults;
    int replyTimeoutMs;
    int retryLimit; // 0: the unanswered frame drops its exchange
    QStringList waitArguments;
    QStringList statuses;  // of each write
    QString imageState;    // of the range, the same for both
    int unanswered;        // frames the simulator left unanswered
    QString plainLastLine; // what the last write's plain line says
};

// CTest names the test by this: what the case is, not its bytes.
void PrintTo(const WriteStateCase &c, std::ostream *os)
{
    *os << c.name;
}

class WriteStates : public ::testing::TestWithParam<WriteStateCase>
{
};

TEST_P(WriteStates, SayWhatTheImageShows)
{
    const WriteStateCase &c = GetParam();
    Settings settings;
    settings.retryLimit = c.retryLimit;
    settings.replyTimeoutMs = c.replyTimeoutMs;
    const QStringList writes = {"7:10=5", "7:10=6"};
    for (const bool json : {true, false}) {
        Simulator sim;
        QString error;
        ASSERT_TRUE(sim.start(c.simFaults, &error)) << error.toStdString();
        Scratch scratch;
        const QString config = scratch.write("host.json", hostConfig(sim.port(), {}, settings));
        QStringList arguments =
            QStringList{"--quiet", "write", "--config", config} + c.waitArguments + writes;
        if (json)
            arguments << "--json";
        const ToolRun run = runHost(arguments);
        const QJsonObject report = sim.stop();
        ASSERT_TRUE(run.finished);
        EXPECT_EQ(report.value("injected").toObject().value("no_reply").toInt(), c.unanswered);
        EXPECT_EQ(run.exitCode, c.unanswered > 0 ? exitRequestFailed : exitOk)
            << run.err.toStdString();
        if (!json) {
            const QStringList lines = run.out.split('\n');
            ASSERT_GE(lines.size(), 2) << run.out.toStdString();
            EXPECT_EQ(lines.at(1).toStdString(), c.plainLastLine.toStdString());
            continue;
        }
        const QJsonArray results = run.json().value("writes").toArray();
        ASSERT_EQ(results.size(), writes.size()) << run.out.toStdString();
        for (int i = 0; i < results.size(); ++i) {
            const QJsonObject w = results.at(i).toObject();
            EXPECT_EQ(w.value("status").toString().toStdString(), c.statuses.at(i).toStdString())
                << i;
            const QJsonObject image = w.value("image").toObject();
            EXPECT_EQ(image.value("state").toString().toStdString(), c.imageState.toStdString())
                << i;
            EXPECT_TRUE(image.value("states").toArray().contains(
                c.imageState == "fresh" ? QStringLiteral("good") : c.imageState))
                << i;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Host, WriteStates,
    ::testing::Values(
        WriteStateCase{"acknowledged", {}, 50, 0, {}, {"done", "done"}, "fresh", 0, "7:10=6: done"},
        WriteStateCase{"droppedAfterAnAcknowledgedOne",
                       {"--no-reply", "0.5:1"},
                       50,
                       0,
                       {},
                       {"done", "failed"},
                       "write lost",
                       1,
                       "7:10=6: failed: nothing received (code 43); image: write lost"},
        WriteStateCase{"unansweredWhenTheWaitRanOut",
                       {"--no-reply", "0.5:1"},
                       1500,
                       1,
                       {"--wait", "0.5"},
                       {"done", "no_answer"},
                       "unconfirmed write",
                       1,
                       "7:10=6: no answer within 0.5 s; image: unconfirmed write"}),
    [](const ::testing::TestParamInfo<WriteStateCase> &info) {
        return std::string(info.param.name);
    });

} // namespace
