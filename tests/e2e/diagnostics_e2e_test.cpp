// The driver's link diagnostics as tarvik-host shows them: the statistics
// per station agree with the faults the simulated controller injected and
// with the host's own count of the line, and the exchange journal is the
// host's trace, call by call.
#include "e2e_config.h"
#include "tool_process.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QRegularExpression>

#include <gtest/gtest.h>

using namespace e2e;

namespace
{

// Two stations on one line; the 32-word read has a 133-byte reply, longer
// than the journal keeps.
const QList<Variable> twoStations = {
    {"long1", 7, "2", 32, 1},
    {"bits2", 0, "1A", 12, 2},
    {"words2", 8, "10", 4, 2},
};

// Two kinds of fault, each at a rate of 0.06, so that replies that never came and replies that
// were rejected can be counted apart.
const QStringList faults = {"--no-reply", "0.06:41", "--corrupt", "0.06:42"};

// The short reply timeout keeps each swallowed reply cheap, so that runs of 0.4 to 0.6 s still
// hold many frames. The statistics test reads the timeout back from here for its upper bound on
// reply times.
Settings faultySettings()
{
    Settings s;
    s.multiStation = 1;
    s.retryLimit = 1; // drops come often
    s.replyTimeoutMs = 30;
    return s;
}

// A name that is absent, or a value that is not a whole number, reads as 0.
int field(const QJsonObject &o, const char *name)
{
    return o.value(QLatin1String(name)).toInt();
}

// Sum of one field over every station.
int total(const QJsonObject &stations, const char *name)
{
    int sum = 0;
    for (auto it = stations.begin(); it != stations.end(); ++it)
        sum += field(it.value().toObject(), name);
    return sum;
}

// Each test gets its own simulator and scratch directory. A test calls startSim first, since the
// host finds the port, variables and settings through the configuration written there.
class Diagnostics : public ::testing::Test
{
  protected:
    // The simulator has to run before the configuration is written, because the file names the
    // port it was given. The function returns void because the ASSERT macros can only be used in
    // such functions.
    void startSim(const QStringList &arguments, const Settings &settings,
                  const QList<Variable> &variables = twoStations)
    {
        QString error;
        ASSERT_TRUE(sim.start(arguments, &error)) << error.toStdString();
        config = scratch.write("host.json", hostConfig(sim.port(), variables, settings));
    }

    Simulator sim;
    Scratch scratch;
    // Path of the written configuration file; empty until startSim has succeeded.
    QString config;
};

// Compares three independent counts of one run: the faults and frames the simulator reports, the
// statistics per station, and the host's totals for the line.
TEST_F(Diagnostics, StationStatisticsAgreeWithTheInjectedFaultsAndTheHostsCount)
{
    startSim(faults, faultySettings());
    const ToolRun run = runHost({"stats", "--config", config, "--duration", "0.6", "--json"});
    // Stopped only after the host has ended, so the report covers the whole run.
    const QJsonObject report = sim.stop();
    ASSERT_TRUE(run.finished);
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();

    const QJsonObject injected = report.value("injected").toObject();
    const int noReplies = field(injected, "no_reply");
    const int corrupted = field(injected, "corrupt");
    // Without at least one fault of each kind, the equalities below could hold as 0 = 0 and prove
    // nothing.
    ASSERT_GT(noReplies, 0);
    ASSERT_GT(corrupted, 0);

    const QJsonObject stations = run.json().value("stations").toObject();
    const QJsonObject line = run.json().value("line").toObject();
    EXPECT_EQ(stations.keys(), (QStringList{"1", "2"}));
    EXPECT_EQ(field(line, "frames"), sumOf(report.value("frames").toObject()));

    // Each fault is one failed reply of its kind: nothing came, or the
    // reply was rejected (a changed byte keeps the length).
    EXPECT_EQ(total(stations, "noReply"), noReplies);
    EXPECT_EQ(total(stations, "rejected"), corrupted);
    EXPECT_EQ(total(stations, "wrongLength"), 0);
    // The three kinds split the failures without overlap: 3 replies that never came and 4
    // corrupted ones must give 3 + 0 + 4 = 7 failed replies on the line.
    EXPECT_EQ(total(stations, "noReply") + total(stations, "wrongLength") +
                  total(stations, "rejected"),
              field(line, "failedReplies"));
    EXPECT_EQ(total(stations, "goodReplies"), field(line, "goodReplies"));
    EXPECT_EQ(total(stations, "retries"), field(line, "retries"));
    EXPECT_EQ(total(stations, "droppedExchanges"), field(line, "drops"));
    // Makes sure that the comparison of drops above was not between two zeros.
    EXPECT_GT(field(line, "drops"), 0);
    // An exchange ends in one of two ways, good or dropped, so the two counts add up to all
    // exchanges of the line.
    EXPECT_EQ(total(stations, "goodExchanges") + total(stations, "droppedExchanges"),
              field(line, "exchanges"));
    // Every reply that came was timed by the host, nothing else.
    EXPECT_EQ(total(stations, "replyTimeCount"), field(line, "frames") - noReplies);

    for (auto it = stations.begin(); it != stations.end(); ++it) {
        const QJsonObject s = it.value().toObject();
        const std::string station = it.key().toStdString();
        EXPECT_GT(field(s, "goodReplies"), 0) << station;
        // None of the three counts can be negative, so a sum of 0 means that each is 0.
        EXPECT_EQ(field(s, "purgedWrites") + field(s, "purgedOnceReads") + field(s, "unbuildable"),
                  0)
            << station;
        // Asserted to be above 0 before it divides the sum below.
        const double count = s.value("replyTimeCount").toDouble();
        ASSERT_GT(count, 0) << station;
        // The mean is cut to whole microseconds, not rounded: a sum of 1000 over 3 replies must
        // show as 333.
        EXPECT_EQ(field(s, "replyTimeMeanUs"),
                  static_cast<int>(s.value("replyTimeSumUs").toDouble() / count))
            << station;
        // Holds for the cut mean too, since the least time is itself whole: replies of 5 and 6 us
        // average 5.5, shown as 5, which is still not below 5.
        EXPECT_LE(field(s, "replyTimeMinUs"), field(s, "replyTimeMeanUs")) << station;
        EXPECT_LE(field(s, "replyTimeMeanUs"), field(s, "replyTimeMaxUs")) << station;
        EXPECT_LE(field(s, "replyTimeMinUs"), field(s, "replyTimeLastUs")) << station;
        EXPECT_LE(field(s, "replyTimeLastUs"), field(s, "replyTimeMaxUs")) << station;
        // Microseconds: no reply came later than the timeout and the quiet gap allow.
        EXPECT_LT(field(s, "replyTimeMaxUs"), (faultySettings().replyTimeoutMs + 100) * 1000)
            << station;
        // The current run of failures is part of all failures counted for the station, so it
        // cannot exceed their sum.
        EXPECT_LE(field(s, "consecutiveFailures"),
                  field(s, "noReply") + field(s, "rejected") + field(s, "wrongLength"))
            << station;
    }
}

// Checks the plain text form of the statistics for a station with traffic and for station 9, which
// no configured variable uses. Most labels are checked for presence only, not for their values.
TEST_F(Diagnostics, StatsShowsEveryFigureOfTheStationAsked)
{
    startSim({"--set", patternHex()}, faultySettings());
    const ToolRun two = runHost({"stats", "--config", config, "--station", "2"});
    const ToolRun idle = runHost({"stats", "--config", config, "--station", "9"});
    sim.stop();
    ASSERT_TRUE(two.finished && idle.finished);
    ASSERT_EQ(two.exitCode, 0) << two.err.toStdString();

    EXPECT_TRUE(two.out.startsWith("station 2\n")) << two.out.toStdString();
    EXPECT_FALSE(two.out.contains("station 1")) << two.out.toStdString();
    // Without faults every exchange is a probe and a request, both good; the
    // loop may have stopped between the two replies of the last exchange.
    const QRegularExpressionMatch good =
        QRegularExpression("good replies +(\\d+)\n  good exchanges +(\\d+)\n").match(two.out);
    ASSERT_TRUE(good.hasMatch()) << two.out.toStdString();
    // Station 2 has two variables, bits2 and words2, and each needs at least one good exchange.
    EXPECT_GE(good.captured(2).toInt(), 2);
    // Group 1 is the replies and group 2 the exchanges: 9 replies with 4 exchanges leave 9 - 2 * 4
    // = 1, the probe of an exchange that was cut short.
    const int unfinished = good.captured(1).toInt() - 2 * good.captured(2).toInt();
    EXPECT_TRUE(unfinished == 0 || unfinished == 1) << two.out.toStdString();
    for (const char *label :
         {"failed: no reply", "failed: wrong length", "failed: rejected", "retries",
          "dropped exchanges", "purged writes", "purged one-shot reads", "requests without a frame",
          "consecutive failures now", "reply times reported", "reply time, last",
          "reply time, least", "reply time, most", "reply time, sum", "reply time, mean"})
        EXPECT_TRUE(two.out.contains(label)) << label;
    // The line summary still covers both stations: 3 of 3 are the three variables of twoStations,
    // although only station 2 was asked for.
    EXPECT_TRUE(two.out.contains(
        QRegularExpression("\nline: \\d+ exchanges .* read requests answered: 3 of 3\n")))
        << two.out.toStdString();

    // A station without traffic, asked for, shows its zeros.
    EXPECT_TRUE(idle.out.contains(QRegularExpression("station 9\n  good replies +0\n")))
        << idle.out.toStdString();
    // With no reply counted there is nothing to divide by, so the mean reads "none" and not 0.
    EXPECT_TRUE(idle.out.contains(QRegularExpression("reply time, mean +none\n")))
        << idle.out.toStdString();
}

// Both variables leave out the station and end up on station 1. With a single station, its figures
// must equal the totals of the whole line.
TEST_F(Diagnostics, PollShowsTheStationsInItsSummaryAndJson)
{
    startSim({"--set", patternHex()}, Settings(), {{"speed", 7, "2", 4}, {"lamps", 2, "25", 8}});
    const ToolRun json = runHost({"poll", "--config", config, "--once", "--json"});
    const ToolRun plain = runHost({"poll", "--config", config, "--once"});
    sim.stop();
    ASSERT_EQ(json.exitCode, 0) << json.err.toStdString();
    ASSERT_EQ(plain.exitCode, 0) << plain.err.toStdString();

    const QJsonObject stats = json.json().value("stats").toObject();
    const QJsonObject stations = stats.value("stations").toObject();
    ASSERT_EQ(stations.keys(), QStringList{"1"}) << json.out.toStdString();
    const QJsonObject one = stations.value("1").toObject();
    EXPECT_EQ(field(one, "goodReplies"), field(stats, "goodReplies"));
    EXPECT_EQ(field(one, "goodExchanges"), field(stats, "exchanges"));
    // No faults are injected here, so each frame got a reply and each reply was timed.
    EXPECT_EQ(field(one, "replyTimeCount"), field(stats, "frames"));

    // The failure, retry and drop counts are fixed as 0 in the pattern, so any fault on the line
    // makes the match fail. Times are in milliseconds with three decimals, the range as
    // least..most.
    const QRegularExpression summary(
        "\nstation 1: (\\d+) good replies, 0 failed \\(0 no reply, 0 wrong length, 0 rejected\\), "
        "0 retries, 0 dropped, reply \\d+\\.\\d{3} ms mean "
        "\\(\\d+\\.\\d{3}\\.\\.\\d+\\.\\d{3}\\)\n");
    const QRegularExpressionMatch line = summary.match(plain.out);
    ASSERT_TRUE(line.hasMatch()) << plain.out.toStdString();
    // Two variables, each read by a probe and a request, give at least 2 * 2 = 4 good replies.
    EXPECT_GE(line.captured(1).toInt(), 4);
}

// One line of the host's --trace.
struct TraceLine {
    QString tx;
    QString rx;
    QString frame;  // the frame's decoding
    QString result; // what came of the reply
};

// Picks the trace lines out of the host's error output and skips all other messages. The third
// group is lazy, so the frame's decoding ends at the first ": " that is followed by good, failed
// or dropped; the multiline option lets ^ and $ match at each line.
QList<TraceLine> traceLines(const QString &err)
{
    const QRegularExpression line(
        QStringLiteral("^tarvik-host: tx (.*) \\| rx (.*) \\| (.*?): ((?:good|failed|dropped).*)$"),
        QRegularExpression::MultilineOption);
    QList<TraceLine> out;
    for (auto it = line.globalMatch(err); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        out.append({m.captured(1), m.captured(2), m.captured(3), m.captured(4)});
    }
    return out;
}

// Bytes are separated by blanks, so "10 02 03" counts 3; the trace writes "(nothing)" when no
// reply came, which counts 0.
int byteCount(const QString &hex)
{
    return hex == "(nothing)" ? 0 : hex.split(' ', Qt::SkipEmptyParts).size();
}

// One run yields both sides of the comparison: the journal as JSON on standard output and the
// trace on standard error. Each entry is then matched with the trace line of the same call.
TEST_F(Diagnostics, TheJournalIsTheTraceCallByCall)
{
    startSim(faults, faultySettings());
    const ToolRun run =
        runHost({"journal", "--config", config, "--duration", "0.4", "--json", "--trace"});
    const QJsonObject report = sim.stop();
    ASSERT_TRUE(run.finished);
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    ASSERT_GT(sumOf(report.value("injected").toObject()), 0);

    const QJsonArray entries = run.json().value("entries").toArray();
    const QList<TraceLine> trace = traceLines(run.err);
    const int frames = field(run.json().value("line").toObject(), "frames");
    // The trace must have one line per frame, or the index arithmetic below would pair entries
    // with the wrong lines.
    ASSERT_EQ(trace.size(), frames) << run.err.toStdString();
    // The journal holds at most 256 entries; in a longer run the older ones are gone.
    ASSERT_EQ(entries.size(), qMin(frames, 256));
    ASSERT_GT(entries.size(), 20);

    // The newest entries, oldest first, one per DataCom call since the start.
    const int first = frames - entries.size();
    int failures = 0;
    int cut = 0;
    for (int i = 0; i < entries.size(); ++i) {
        const QJsonObject e = entries.at(i).toObject();
        const TraceLine &t = trace.at(first + i);
        const std::string where = QJsonDocument(e).toJson(QJsonDocument::Compact).toStdString();
        EXPECT_EQ(field(e, "sequence"), first + i + 1) << where;
        // The probe and the request share an exchange, so its number may repeat from one entry to
        // the next but must not fall.
        if (i > 0) {
            EXPECT_GE(field(e, "exchange"), field(entries.at(i - 1).toObject(), "exchange"));
        }

        EXPECT_EQ(e.value("sent").toString(), t.tx) << where;
        EXPECT_FALSE(e.value("sentCut").toBool()) << where;
        const int replyLength = field(e, "replyLength");
        EXPECT_EQ(replyLength, byteCount(t.rx)) << where;
        // The 133-byte reply to long1 must show its full length, 64 bytes kept and the cut flag
        // set; a reply of exactly 64 bytes is not cut.
        const bool long_ = replyLength > 64;
        EXPECT_EQ(e.value("replyCut").toBool(), long_) << where;
        EXPECT_EQ(field(e, "replyKept"), qMin(replyLength, 64)) << where;
        // For an empty reply the trace holds the text "(nothing)", so comparing the bytes makes
        // sense only when some came. A cut reply is a prefix of the traced one.
        if (replyLength > 0) {
            EXPECT_TRUE(t.rx.startsWith(e.value("reply").toString())) << where;
        }
        cut += long_ ? 1 : 0;

        const int code = field(e, "code");
        const int result = field(e, "result");
        const QString decoding = e.value("decoding").toString();
        EXPECT_TRUE(decoding.startsWith(t.frame + ": ")) << where;
        // The three branches follow what the trace says of the reply: good, failed and sent again,
        // or dropped. For a good one, code and result are the same number, 1 or 100.
        if (t.result.startsWith("good")) {
            EXPECT_TRUE(result == 1 || result == 100) << where;
            EXPECT_EQ(code, result) << where;
            EXPECT_TRUE(decoding.endsWith(t.result)) << where;
        } else if (t.result.startsWith("failed, sent again (code 0)")) {
            ++failures;
            // A reply that leads to another try has result 0, while the entry's code keeps the
            // actual reason and so must be none of 0, 1 and 100.
            EXPECT_EQ(result, 0) << where;
            EXPECT_TRUE(code != 0 && code != 1 && code != 100) << where;
            // The journal knows the failure code the trace cannot, and says it in words.
            EXPECT_TRUE(decoding.contains(QRegularExpression(
                QStringLiteral("failed, sent again: [a-z].* \\(code %1\\)").arg(code))))
                << where;
        } else {
            ++failures;
            EXPECT_TRUE(t.result.contains(
                QRegularExpression(QStringLiteral("^dropped: [a-z].* \\(code %1\\)").arg(code))))
                << where << " / " << t.result.toStdString();
            // A drop hands its failure code to the caller, so here the trace can show the same
            // code as the journal.
            EXPECT_EQ(result, code) << where;
            // The journal keeps 64 bytes of a reply: of a longer one it can
            // tell the code, not always which byte was wrong.
            const QString coded = t.result.left(t.result.indexOf(QStringLiteral(" (code ")));
            EXPECT_TRUE(decoding.endsWith(t.result) ||
                        (long_ && decoding.contains(": " + coded + QStringLiteral(" (code "))))
                << where;
        }
    }
    // The run must have had at least one failure and one cut reply, or those checks were never
    // reached.
    EXPECT_GT(failures, 0);
    EXPECT_GT(cut, 0);
}

// Runs the journal live, without a duration, and ends it from outside once enough entries have
// been printed.
TEST_F(Diagnostics, FollowPrintsEveryEntryOnceAsItComes)
{
    startSim(faults, faultySettings());
    LiveProcess host;
    ASSERT_TRUE(host.start(hostPath(), {"--library", libraryPath(), "journal", "--config", config,
                                        "--follow", "--json"}));
    const QStringList seen = host.waitForMatches("\"sequence\":(\\d+)", 60);
    ASSERT_GE(seen.size(), 60) << host.out().toStdString() << host.err().toStdString();
    // Being terminated is the normal end of following, so the status is 0.
    EXPECT_EQ(host.terminate(), 0);
    sim.stop();

    QList<int> sequences;
    // Goes through the whole output after the host has ended, so entries printed after the first
    // 60 are checked as well. Every line must be an entry; other text there fails the test.
    for (const QString &text : host.out().split('\n', Qt::SkipEmptyParts)) {
        const QJsonObject e = QJsonDocument::fromJson(text.toUtf8()).object();
        ASSERT_TRUE(e.contains("sequence")) << "not an entry: " << text.toStdString();
        EXPECT_FALSE(e.value("decoding").toString().isEmpty()) << text.toStdString();
        sequences.append(field(e, "sequence"));
    }
    // Demands 1, 2, 3 and so on, which rules out a gap, a repeat and a wrong order at once.
    for (int i = 0; i < sequences.size(); ++i)
        ASSERT_EQ(sequences.at(i), i + 1) << "entry " << i;
}

} // namespace
