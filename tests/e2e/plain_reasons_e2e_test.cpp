// The host says what its numbers mean: result codes and callback statuses
// in words beside the numbers, and why the trace rejected a reply.
#include "e2e_config.h"
#include "exit_status.h"
#include "tool_process.h"

#include <QtCore/QRegularExpression>

#include <gtest/gtest.h>

using namespace e2e;

namespace
{

// Collects the result part of each trace line in stderr. The lazy match before the group stops at
// the first ": " followed by good, failed or dropped, so a reason with colons of its own stays
// whole in the capture. Lines of another shape, such as the settings line, are passed over.
QStringList traceResults(const QString &err)
{
    // MultilineOption lets ^ and $ match at every line of stderr; without it they would match only
    // at the ends of the whole text.
    static const QRegularExpression line(QStringLiteral("^tarvik-host: tx .* \\| rx .* \\| .*?: "
                                                        "((?:good|failed|dropped).*)$"),
                                         QRegularExpression::MultilineOption);
    QStringList out;
    for (auto it = line.globalMatch(err); it.hasNext();)
        out << it.next().captured(1);
    return out;
}

// Fails one write on a silent line and checks the words twice: in the fields of the JSON report,
// then in the plain text of a second run against a second simulator.
TEST(PlainReasons, AFailedWriteSaysWhatItsCodeMeans)
{
    Simulator sim;
    QString error;
    ASSERT_TRUE(sim.start({"--no-reply", "1"}, &error)) << error.toStdString();
    Scratch scratch;
    Settings settings;
    // A short reply timeout and no retries bring the write to its failed end quickly.
    settings.replyTimeoutMs = 50;
    settings.retryLimit = 0;
    const QString config = scratch.write("host.json", hostConfig(sim.port(), {}, settings));
    const ToolRun run = runHost({"write", "--config", config, "--json", "7:10=1"});
    const QJsonObject report = sim.stop();
    ASSERT_TRUE(run.finished);
    // The simulator must have withheld at least one reply, or the failure would have another cause
    // than the one the test is about.
    ASSERT_GT(report.value("injected").toObject().value("no_reply").toInt(), 0);
    EXPECT_EQ(run.exitCode, exitRequestFailed);
    const QJsonObject w = run.json().value("writes").toArray().at(0).toObject();
    EXPECT_EQ(w.value("status").toString(), "failed") << run.out.toStdString();
    // Owner kind 2 (the host's writes): nothing received is 40 + 3.
    EXPECT_EQ(w.value("code").toInt(), 43);
    EXPECT_EQ(w.value("codeMeaning").toString(), "nothing received");
    EXPECT_EQ(w.value("detail").toString(), "failed: nothing received (code 43)");

    // Without --json: the same words on the target's line.
    Simulator silent;
    ASSERT_TRUE(silent.start({"--no-reply", "1"}, &error)) << error.toStdString();
    // The configuration file still names the port of the first simulator, which has stopped, so
    // --port has to point this run at the second one.
    const ToolRun text = runHost({"write", "--config", config, "--port", silent.port(), "7:10=1"});
    silent.stop();
    EXPECT_TRUE(text.out.contains("7:10=1: failed: nothing received (code 43)"))
        << text.out.toStdString();
}

// Asks for two words starting at 200, far past word 63, the last one the line reaches in link
// mode. The simulator runs only to count what arrives.
TEST(PlainReasons, AReadTheLineCannotCarrySaysWhy)
{
    Simulator sim;
    QString error;
    ASSERT_TRUE(sim.start({}, &error)) << error.toStdString();
    Scratch scratch;
    const QString config = scratch.write("host.json", hostConfig(sim.port(), {}));
    const ToolRun run = runHost({"read", "--config", config, "--json", "7:200:2"});
    const QJsonObject report = sim.stop();
    ASSERT_TRUE(run.finished);
    // Refused with the reason before anything goes out, as a configured
    // variable would be.
    EXPECT_EQ(run.exitCode, exitUsage);
    EXPECT_TRUE(run.err.contains("'7:200:2': area 7 words 200..201 lie beyond the reach of the "
                                 "line in link mode (words 0..63)"))
        << run.err.toStdString();
    // No frame of any kind reached the simulator, so the refusal came from the host alone.
    EXPECT_EQ(sumOf(report.value("frames").toObject()), 0);
}

// One kind of spoiled reply. The arguments in simFaults cause it, fault is the key under
// "injected" where the simulator counts it, and pattern is searched for in the result text that
// traceResults returns.
struct TraceCase {
    const char *name;
    QStringList simFaults;
    const char *fault; // the simulator's name of the fault
    QString pattern;   // what every failed reply's reason must match
};

// CTest names the test by this: what the case is, not its bytes.
void PrintTo(const TraceCase &c, std::ostream *os)
{
    *os << c.name;
}

class TraceReasons : public ::testing::TestWithParam<TraceCase>
{
};

// Polls for half a second with the trace on while the simulator spoils some replies, then compares
// two independent counts: the failed lines in the host's trace and the faults the simulator says
// it injected.
TEST_P(TraceReasons, SayWhichByteWasWrongAndWhatWasExpected)
{
    const TraceCase &c = GetParam();
    Simulator sim;
    QString error;
    ASSERT_TRUE(sim.start(QStringList{"--set", patternHex()} + c.simFaults, &error))
        << error.toStdString();
    Scratch scratch;
    Settings settings;
    settings.replyTimeoutMs = 50;
    const QString config =
        scratch.write("host.json", hostConfig(sim.port(), {{"levels", 8, "4", 3}}, settings));
    const ToolRun run = runHost({"poll", "--config", config, "--duration", "0.5", "--trace"});
    const QJsonObject report = sim.stop();
    ASSERT_TRUE(run.finished);
    const int injected = report.value("injected").toObject().value(c.fault).toInt();
    // With no fault injected, zero failed lines would equal zero faults and the test would pass
    // without checking a reason.
    ASSERT_GT(injected, 0);

    int failed = 0;
    const QRegularExpression reason(c.pattern);
    // A failed result has one of two heads: "failed, sent again (code 0)" or "dropped: " with
    // words and a code. After it comes ": " with more detail, or the end, as in "dropped: nothing
    // received (code 43)".
    const QRegularExpression coded(QStringLiteral(
        "^(failed, sent again \\(code 0\\)|dropped: [a-z].* \\(code [0-9]+\\))(: |$)"));
    for (const QString &result : traceResults(run.err)) {
        if (result.startsWith("good"))
            continue;
        ++failed;
        EXPECT_TRUE(result.contains(coded)) << result.toStdString();
        EXPECT_TRUE(result.contains(reason)) << result.toStdString();
    }
    // Every reply the simulator spoiled is one failed line of the trace.
    EXPECT_EQ(failed, injected) << run.err.toStdString();
}

// The patterns are anchored at the end, where the reason stands. "nothing received" may be
// followed by a code, because in a dropped result the reason comes before the code. A shortened
// reply may have some bytes left or none, so that case accepts both a byte count and "nothing
// received".
INSTANTIATE_TEST_SUITE_P(
    Host, TraceReasons,
    ::testing::Values(
        TraceCase{
            "badChecksum",
            {"--bad-checksum", "0.3:7"},
            "bad_checksum",
            R"(check sum \(bytes [0-9]+-[0-9]+\) is "[0-9A-F.]{2}", expected "[0-9A-F]{2}"$)"},
        TraceCase{"noReply",
                  {"--no-reply", "0.3:8"},
                  "no_reply",
                  R"(nothing received( \(code [0-9]+\))?$)"},
        TraceCase{"short",
                  {"--short", "0.3:9"},
                  "short",
                  R"(([0-9]+ bytes, expected [0-9]+|nothing received( \(code [0-9]+\))?)$)"}),
    [](const ::testing::TestParamInfo<TraceCase> &info) { return std::string(info.param.name); });

} // namespace
