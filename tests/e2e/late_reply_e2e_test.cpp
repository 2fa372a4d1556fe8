// Replies that come after their reply timeout, in relay mode, where a reply
// names no request and three ranges of the same size give replies of the
// same length. The controller's memory never changes, so inside the bound
// (reply timeout + settle time) every value the host ever shows must equal
// its memory dump: late replies are discarded while the line settles.
// Beyond the bound a late reply can come alone while the next frame waits
// (its own reply delayed as well) and is then taken for that frame's reply:
// no host can tell. There the host must still count what it can tell (late
// bytes, replies made too long by a late one), and a settle time raised
// above the delay brings the same line back inside the bound.
#include "e2e_config.h"
#include "exit_status.h"
#include "tool_process.h"

#include <QtCore/QRegularExpression>

#include <gtest/gtest.h>

using namespace e2e;

namespace
{

const QList<Variable> oneStation = {
    {"w8", 8, "10", 4},
    {"w9", 9, "10", 4},
    {"w7", 7, "10", 4},
};
// Multi-station: a late reply to station 1's read must not land in station
// 2's cells. The simulator has one memory, so the stations read different
// ranges of the same length.
const QList<Variable> twoStations = {
    {"w8", 8, "10", 4, 1},
    {"w9", 9, "10", 4, 2},
    {"w7", 7, "10", 4, 2},
};

struct LateCase {
    const char *name;
    int delayMs;      // how late a delayed reply comes
    bool insideBound; // delayMs < reply timeout + settle time
    QStringList hostExtra;
    int multiStation = 0;
};

// CTest names the test by this: what the case is, not its bytes.
void PrintTo(const LateCase &c, std::ostream *os)
{
    *os << c.name;
}

constexpr int kReplyTimeoutMs = 100;

// Each case polls for 8 s; TARVIK_E2E_LATE_SECONDS=300 runs them for minutes.
double pollSeconds()
{
    bool ok = false;
    const double s = qEnvironmentVariable("TARVIK_E2E_LATE_SECONDS").toDouble(&ok);
    return ok && s > 0 ? s : 8.0;
}

class LateReplies : public ::testing::TestWithParam<LateCase>
{
};

// Every "[ t s] name = values" line the host printed, as name and values.
QList<QPair<QString, QList<int>>> shownValues(const QString &out)
{
    QList<QPair<QString, QList<int>>> shown;
    const QRegularExpression line(QStringLiteral("^\\[\\s*[0-9.]+ s\\] (\\S+)\\s*= ([0-9 ]+)$"),
                                  QRegularExpression::MultilineOption);
    auto it = line.globalMatch(out);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        QList<int> values;
        for (const QString &v : m.captured(2).split(' ', Qt::SkipEmptyParts))
            values.append(v.toInt());
        shown.append({m.captured(1), values});
    }
    return shown;
}

// A number of the host's summary line, e.g. "(\\d+) late bytes? discarded".
int summaryNumber(const QString &out, const QString &pattern)
{
    const QRegularExpressionMatch m = QRegularExpression(pattern).match(out);
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

// Failed replies of the wrong length: codes 71..82 of the summary's
// "codes 1 (good reply) x241, 71 (reply of the wrong length) x18".
int wrongLengthReplies(const QString &out)
{
    int n = 0;
    const QString codes = out.mid(out.indexOf("codes "));
    const QRegularExpression code("(\\d+) \\([^)]*\\) x(\\d+)");
    for (auto it = code.globalMatch(codes.left(codes.indexOf('\n'))); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        if (m.captured(1).toInt() >= 71 && m.captured(1).toInt() <= 82)
            n += m.captured(2).toInt();
    }
    return n;
}

TEST_P(LateReplies, EveryValueShownIsTheControllersMemory)
{
    const LateCase &c = GetParam();
    Simulator sim;
    QString error;
    ASSERT_TRUE(sim.start({"--relay", "--set", patternHex(), "--delay", "0.2:21", "--delay-ms",
                           QString::number(c.delayMs)},
                          &error))
        << error.toStdString();
    Scratch scratch;
    Settings settings;
    settings.relayMode = 1;
    settings.multiStation = c.multiStation;
    settings.replyTimeoutMs = kReplyTimeoutMs;
    const QList<Variable> &variables = c.multiStation ? twoStations : oneStation;
    const QString config = scratch.write("host.json", hostConfig(sim.port(), variables, settings));

    const double seconds = pollSeconds();
    const ToolRun run =
        runHost(QStringList{"poll", "--config", config, "--duration", QString::number(seconds)} +
                    c.hostExtra,
                int(seconds * 1000) + runTimeoutMs);
    const QJsonObject report = sim.stop();
    ASSERT_TRUE(run.finished);
    // Late replies fail exchanges, so values may go stale on the way or be
    // stale at the end; what this test checks is that none is ever wrong.
    ASSERT_TRUE(run.exitCode == exitOk || run.exitCode == exitValuesNotFresh ||
                run.exitCode == exitOutage)
        << run.exitCode << ": " << run.err.toStdString();

    // The fault was injected, and often.
    const int delayed = report.value("injected").toObject().value("delay").toInt();
    EXPECT_GE(delayed, 5);

    const ControllerModel memory = Simulator::memoryOf(report);
    const auto shown = shownValues(run.out);
    QSet<QString> seen;
    int wrong = 0;
    for (const auto &s : shown) {
        for (const Variable &v : variables) {
            if (s.first == QLatin1String(v.name) && s.second != expectedValues(memory, v))
                ++wrong;
        }
        seen.insert(s.first);
    }
    EXPECT_EQ(seen.size(), variables.size()) << run.out.toStdString();
    std::printf("%d delayed replies, %d values shown, %d of them wrong\n", delayed,
                int(shown.size()), wrong);
    if (c.insideBound) {
        EXPECT_EQ(wrong, 0) << run.out.toStdString();
    }

    // What the host could tell is counted: a late reply inside the bound is
    // discarded while the line settles; beyond it, it lengthens the reply
    // that follows it.
    const int lateBytes = summaryNumber(run.out, "(\\d+) late bytes? discarded");
    if (c.insideBound) {
        EXPECT_GT(lateBytes, 0) << run.out.toStdString();
        EXPECT_EQ(wrongLengthReplies(run.out), 0) << run.out.toStdString();
    } else {
        EXPECT_GT(wrongLengthReplies(run.out) + qMax(0, lateBytes), 0) << run.out.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Relay, LateReplies,
    ::testing::Values(LateCase{"insideTheBound", 130, true, {}},
                      LateCase{"justInsideTheBound", 185, true, {}},
                      LateCase{"longSettle", 260, true, {"--settle-ms", "250"}},
                      LateCase{"beyondTheBound", 260, false, {}},
                      LateCase{"farBeyondTheBound", 700, false, {}},
                      LateCase{"multiStationInsideTheBound", 130, true, {}, 1},
                      LateCase{"multiStationNoSettle", 130, false, {"--settle-ms", "0"}, 1}),
    [](const ::testing::TestParamInfo<LateCase> &info) { return std::string(info.param.name); });

} // namespace
