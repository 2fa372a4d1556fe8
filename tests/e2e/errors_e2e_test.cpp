// What the tools say when they cannot do their job: bad options, bad
// configuration, a port or library that cannot be used, a line that goes
// away.
#include "e2e_config.h"
#include "exit_status.h"
#include "tool_process.h"

#include <QtCore/QFile>
#include <QtCore/QRegularExpression>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

using namespace e2e;

namespace
{

// One command line of the host with the exit status and the part of its error output that it must
// produce.
struct HostError {
    const char *name;
    // "LIBRARY" likewise stands for the path of the real driver library. Both are replaced only
    // when they are the whole argument.
    QStringList arguments; // "CONFIG" stands for a written configuration file
    QJsonObject config;
    int exitCode;
    // Searched for as a part of the error output, so text around it may change. "CONFIG" inside it
    // becomes the path of the written file.
    QString message;
};

// CTest names the test by this: what the case is, not its bytes.
void PrintTo(const HostError &c, std::ostream *os)
{
    *os << c.name;
}

class HostErrors : public ::testing::TestWithParam<HostError>
{
};

// Wraps one variable as a configuration that holds nothing else, which is why the cases using it
// name the port on the command line.
QJsonObject withVariable(const QJsonObject &variable)
{
    return QJsonObject{{"variables", QJsonArray{variable}}};
}

TEST_P(HostErrors, AreReportedClearly)
{
    Scratch scratch;
    // The file is written for each case, even with an empty object; cases that do not pass
    // "CONFIG" simply never name it. Scratch must outlive the run that reads it.
    const QString config = scratch.write("bad.json", GetParam().config);
    QStringList args;
    for (const QString &a : GetParam().arguments)
        args << (a == "CONFIG" ? config : a == "LIBRARY" ? libraryPath() : a);
    const ToolRun run = runTool(hostPath(), args);
    // Without a finished run the exit status and output mean nothing, so the test stops here.
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, GetParam().exitCode) << run.err.toStdString();
    QString expected = GetParam().message;
    // The path is known only at run time, so the expected text is completed here: "CONFIG:
    // comInfo: ..." starts with the real file name, which proves that the message says which file
    // is wrong.
    expected.replace("CONFIG", config);
    EXPECT_TRUE(run.err.contains(expected))
        << "stderr: " << run.err.toStdString() << "\nexpected: " << expected.toStdString();
}

// Usage and configuration errors end in 2, a library that cannot be used in 1 and a port that
// cannot be opened in exitPort. Several cases pass /dev/null just to get past the check for a
// missing port. QtCore serves as a library that loads but lacks the driver's functions; stats asks
// for more of them than read does, hence its own case. The rejected values sit just outside the
// rules: a count of 0 where 1 is the least, 70000 where a 16-bit word ends at 65535, and G, which
// is no hex digit.
INSTANTIATE_TEST_SUITE_P(
    Host, HostErrors,
    ::testing::Values(
        HostError{"unknownOption", {"poll", "--fast"}, {}, 2, "Unknown option 'fast'"},
        HostError{
            "unknownCommand", {"listen", "--port", "/dev/null"}, {}, 2, "unknown command 'listen'"},
        HostError{
            "pollWithoutConfig", {"poll", "--port", "/dev/null"}, {}, 2, "poll needs --config"},
        HostError{"noPort", {"read", "7:1"}, {}, 2, "no serial port"},
        HostError{"badTarget",
                  {"write", "--port", "/dev/null", "7:1=70000"},
                  {},
                  2,
                  "'7:1=70000': '70000' is not a word value"},
        HostError{"unknownField",
                  {"poll", "--config", "CONFIG"},
                  QJsonObject{{"comInfo", QJsonObject{{"blocksize", 4}}}},
                  2,
                  "CONFIG: comInfo: unknown field \"blocksize\""},
        HostError{
            "badVariableField",
            {"poll", "--config", "CONFIG", "--port", "/dev/null"},
            withVariable({{"name", "speed"}, {"area", 7}, {"address", "1"}, {"count", 0}}),
            2,
            "CONFIG: variable \"speed\": field \"count\" must be a whole number from 1 to 4096"},
        HostError{
            "badAddressText",
            {"poll", "--config", "CONFIG", "--port", "/dev/null"},
            withVariable({{"name", "lamp"}, {"area", 2}, {"address", "1G"}, {"count", 1}}),
            2,
            "CONFIG: variable \"lamp\": field \"address\" \"1G\" is not an address of area 2"},
        HostError{"missingField",
                  {"poll", "--config", "CONFIG", "--port", "/dev/null"},
                  withVariable({{"name", "lamp"}, {"area", 2}, {"count", 1}}),
                  2,
                  "CONFIG: variable \"lamp\": field \"address\" is missing"},
        HostError{"portCannotBeOpened",
                  {"read", "7:1", "--port", "/nonexistent/tty", "--library", "LIBRARY"},
                  {},
                  exitPort,
                  "cannot open serial port /nonexistent/tty"},
        HostError{
            "libraryCannotBeLoaded",
            {"read", "7:1", "--port", "/dev/null", "--library", "/nonexistent/libTarvik.so.1"},
            {},
            1,
            "cannot load the driver library /nonexistent/libTarvik.so.1"},
        HostError{"entryPointsMissing",
                  {"read", "7:1", "--port", "/dev/null", "--library", qtCorePath()},
                  {},
                  1,
                  "lacks the entry points SetComInfo, RegistCallBackFuncIntf"},
        HostError{"diagnosticsEntryPointsMissing",
                  {"stats", "--port", "/dev/null", "--library", qtCorePath()},
                  {},
                  1,
                  "GetLinkStats, ResetLinkStats, ReportReplyTime, GetExchangeJournal"},
        HostError{
            "unknownJournalOption", {"journal", "--since", "3"}, {}, 2, "Unknown option 'since'"},
        HostError{"followOutsideJournal",
                  {"stats", "--follow", "--port", "/dev/null"},
                  {},
                  2,
                  "--follow applies to journal only"},
        HostError{"stationOutsideStats",
                  {"journal", "--station", "2", "--port", "/dev/null"},
                  {},
                  2,
                  "--station applies to poll, read, write and stats only"},
        HostError{"durationOutsidePolling",
                  {"read", "7:1", "--duration", "1", "--port", "/dev/null"},
                  {},
                  2,
                  "--duration applies to poll, stats and journal only"},
        HostError{"statsTakesNoTargets",
                  {"stats", "7:1", "--port", "/dev/null"},
                  {},
                  2,
                  "stats takes no targets ('7:1')"},
        HostError{"journalWithoutPort", {"journal", "--follow"}, {}, 2, "no serial port"}),
    [](const ::testing::TestParamInfo<HostError> &info) { return std::string(info.param.name); });

// One command line that the simulator must refuse; the exit status is 2 for each, so it is not a
// field.
struct SimError {
    const char *name;
    QStringList arguments;
    QString message;
};

void PrintTo(const SimError &c, std::ostream *os)
{
    *os << c.name;
}

class SimErrors : public ::testing::TestWithParam<SimError>
{
};

TEST_P(SimErrors, AreUsageErrors)
{
    const ToolRun run = runTool(simPath(), GetParam().arguments);
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_TRUE(run.err.contains(GetParam().message)) << run.err.toStdString();
    // The refusal has to come before the simulator announces its port, or a caller waiting for
    // that line would take it as started.
    EXPECT_FALSE(run.out.contains("serving on"));
}

// The value cases break one rule each: two bytes at 0xFF run past the last address, 123 has an odd
// number of digits, 1.5 is above a rate of 1, and area 2 holds bits where a counter needs a word.
INSTANTIATE_TEST_SUITE_P(
    Sim, SimErrors,
    ::testing::Values(SimError{"unknownOption", {"--bogus"}, "Unknown option 'bogus'"},
                      SimError{"strayArgument", {"now"}, "unexpected argument 'now'"},
                      SimError{"setOutsideMemory", {"--set", "0xFF=1122"}, "--set 0xFF=1122"},
                      SimError{"setOddHex", {"--set", "0x10=123"}, "--set 0x10=123"},
                      SimError{"rateAboveOne", {"--corrupt", "1.5"}, "--corrupt: expected RATE"},
                      SimError{"counterOnBits", {"--counter", "2:1"}, "--counter 2:1"},
                      SimError{"badParity", {"--parity", "mark"}, "--parity"}),
    [](const ::testing::TestParamInfo<SimError> &info) { return std::string(info.param.name); });

TEST(SimValues, AJsonFileSetsValuesCountersAndToggles)
{
    Scratch scratch;
    // The file uses all three forms. The bytes 01 02 at address 0 are read back below as word 0 of
    // area 8, low byte first, so 0x0201; 4660 is 0x1234.
    const QString values = scratch.write(
        "values.json",
        QJsonObject{{"bytes", QJsonObject{{"0x00", "0102"}}},
                    {"words", QJsonArray{QJsonObject{
                                  {"area", 9}, {"address", 1}, {"values", QJsonArray{4660, 7}}}}},
                    {"bits", QJsonArray{QJsonObject{
                                 {"area", 4}, {"address", 2}, {"values", QJsonArray{1, 0, 1}}}}}});
    Simulator sim;
    QString error;
    ASSERT_TRUE(sim.start({"--values", values}, &error)) << error.toStdString();
    // The memory is rebuilt from the report that stop() returns, so it shows the state at the end
    // of the simulator's run.
    const ControllerModel memory = Simulator::memoryOf(sim.stop());
    EXPECT_EQ(memory.word(8, 0), 0x0201);
    EXPECT_EQ(memory.words(9, 1, 2), (QList<int>{4660, 7}));
    EXPECT_EQ(memory.bits(4, 2, 3), (QList<int>{1, 0, 1}));

    // Word 63 is the last of area 7, so the first value fits and the second does not. The message
    // must point at values[1], not at the entry as a whole.
    const QString bad = scratch.write(
        "bad.json",
        QJsonObject{{"words", QJsonArray{QJsonObject{
                                  {"area", 7}, {"address", 63}, {"values", QJsonArray{1, 2}}}}}});
    // Run as a plain tool, because this start is meant to fail and its exit status is what counts.
    const ToolRun run = runTool(simPath(), {"--values", bad});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_TRUE(run.err.contains(
        bad + ": words[0].values[1]: not a number, or beyond the memory of word area 7"))
        << run.err.toStdString();
}

// Starts a working host, takes the line away under it and reads from its error output how it goes
// on trying.
TEST(LineLoss, TheHostSaysSoAndRetriesWithAGrowingPause)
{
    auto sim = std::make_unique<Simulator>();
    QString error;
    // The bytes 2A 00 at 0x80 are word 0 of area 7, low byte first: 0x002A, the 42 awaited below.
    ASSERT_TRUE(sim->start({"--set", "0x80=2A00"}, &error)) << error.toStdString();
    Scratch scratch;
    const QString config =
        scratch.write("host.json", hostConfig(sim->port(), {{"answer", 7, "0", 1}}));

    LiveProcess host;
    ASSERT_TRUE(host.start(hostPath(), {"--library", libraryPath(), "poll", "--config", config}));
    // Waiting for a value proves that the line worked before it is taken away; otherwise the test
    // could see a failed first opening instead of a loss.
    ASSERT_TRUE(host.waitForOutput("answer = 42\n"));
    // The pseudo-terminal goes away with the simulator. Its number stays
    // taken while the test holds the other side open, so no simulator of a
    // test running beside this one gets the path the host keeps reopening.
    const int held = ::open(sim->port().toLocal8Bit().constData(), O_RDWR | O_NOCTTY);
    // This must be open before the simulator stops, since the path may be gone afterwards.
    ASSERT_GE(held, 0) << sim->port().toStdString();
    sim->stop();
    // The results are kept in variables and asserted only after the host has been ended and the
    // descriptor closed; an ASSERT here would return early and leave the descriptor open.
    const bool lost = host.waitForError("line lost on " + sim->port());
    // If the loss was never reported, the second wait is skipped.
    const bool retried = lost && host.waitForError("next try in 0.8 s");
    EXPECT_EQ(host.terminate(), exitPort) << "a lost port ends in its own status";
    ::close(held);
    ASSERT_TRUE(lost && retried) << host.err().toStdString();

    const QString err = host.err();
    // The loss is reported once, however many attempts follow it; those have their own message.
    EXPECT_EQ(err.count("line lost"), 1) << err.toStdString();
    // One message per attempt, each pause twice the one before.
    const QRegularExpression attempt("next try in ([0-9.]+) s");
    QList<double> pauses;
    for (auto it = attempt.globalMatch(err); it.hasNext();)
        pauses.append(it.next().captured(1).toDouble());
    // At least three pauses are needed before growth can be judged; doubling up to the awaited 0.8
    // gives, for example, 0.2, 0.4 and 0.8.
    ASSERT_GE(pauses.size(), 3) << err.toStdString();
    // Only growth is checked here, not the exact factor.
    for (int i = 1; i < pauses.size(); ++i)
        EXPECT_GT(pauses.at(i), pauses.at(i - 1)) << err.toStdString();
    // With growing pauses few attempts fit before the host is ended; a fixed short pause would
    // exceed this limit.
    EXPECT_LE(pauses.size(), 6) << "no storm of errors: " << err.toStdString();
}

} // namespace
