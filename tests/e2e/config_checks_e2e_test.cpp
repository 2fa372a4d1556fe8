// The host's configuration and command line: bad numbers, files that are
// not plain JSON files, and variables the line cannot carry are refused at
// load with a message that says where.
#include "e2e_config.h"
#include "exit_status.h"
#include "tool_process.h"

#include <QtCore/QFile>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace e2e;

namespace
{

// Gives the host and the simulator input they must refuse and checks the exit status and the
// message on stderr. Two tables of cases feed parameterized tests that write the case's file into
// a Scratch directory, run the tool with a bounded wait and look for a fragment of the message.
// The other tests cover paths that are no regular files, and settings that must get through: the
// wider reach of relay mode and non-standard baud rates. To show that the host accepted a
// configuration without a working line, they hand it a library lacking the entry points, which
// ends the run with status 1 instead of 2.
QString writeText(Scratch &scratch, const QString &name, const QByteArray &text)
{
    QFile file(scratch.path(name));
    if (file.open(QIODevice::WriteOnly))
        file.write(text);
    return file.fileName();
}

// The mode decides which variables pass: the default 0 is link mode, where area 7 ends at word 63,
// and 1 is relay mode, which reaches word 9999. The port only fills its field, as these runs end
// before a line is used.
QJsonObject withVariables(const QJsonArray &variables, int relayMode = 0)
{
    return QJsonObject{{"line", QJsonObject{{"port", "/dev/null"}}},
                       {"comInfo", QJsonObject{{"relayMode", relayMode}}},
                       {"variables", variables}};
}

// The address is text, so in area 0 its last character is a hex digit of bit: "480" is word 48,
// bit 0, which makes bit 48 * 16 = 768.
QJsonObject variable(const char *name, int area, const char *address, int count)
{
    return QJsonObject{{"name", name}, {"area", area}, {"address", address}, {"count", count}};
}

// One refused run of the host. The message is matched as a fragment, so a case can stop where the
// rest of the wording does not matter, as notJson does after "column ".
struct Refusal {
    const char *name;
    QStringList arguments; // CONFIG: the file written from config, or its text
    QJsonObject config;
    QByteArray text; // written instead of config when not empty
    QString message; // CONFIG stands for the file's path
};

// CTest names the test by this: what the case is, not its bytes.
void PrintTo(const Refusal &c, std::ostream *os)
{
    *os << c.name;
}

class Refused : public ::testing::TestWithParam<Refusal>
{
};

// Status and message are both needed: the library path does not exist, so a run that got past the
// checks would fail as well, but not with the message of the case.
TEST_P(Refused, AtLoadWithAMessageThatSaysWhere)
{
    const Refusal &r = GetParam();
    Scratch scratch;
    // A repeated key or a missing colon cannot be expressed in a QJsonObject, which holds one
    // value per key, so such files are written as raw text. A case with neither still gets a file,
    // made from the empty object.
    const QString path = r.text.isEmpty() ? scratch.write("host.json", r.config)
                                          : writeText(scratch, "host.json", r.text);
    // The parameter is const, so the placeholder is replaced in a copy.
    QStringList arguments = r.arguments;
    arguments.replaceInStrings("CONFIG", path);
    // The library is never loaded: a refusal comes before it.
    arguments << "--library"
              << "/nonexistent/libTarvik.so.1";
    // Several poll cases give neither a valid duration nor --once; if the host accepted one, it
    // might go on polling, and the bound turns that into a failure.
    const ToolRun run = runHost(arguments, 20000);
    ASSERT_TRUE(run.finished) << "the host hung on " << r.name;
    EXPECT_EQ(run.exitCode, 2) << run.err.toStdString();
    // The scratch path is known only at run time, so the expected text gets it here, just as the
    // arguments did.
    QString message = r.message;
    message.replace("CONFIG", path);
    EXPECT_TRUE(run.err.contains(message)) << run.err.toStdString();
}

// The reach cases sit at the limits. "far" starts at word 70, past 63, so its address is blamed,
// while "near" at 63 must pass. "levels" starts inside at 120 but ends at 120 + 10 - 1 = 129, past
// 127, so its count is blamed. Bit "480" is 768, one past "47F" (47 * 16 + 15 = 767). Lines and
// columns count from 1: the second "port" follows ten spaces, hence column 11. Changing the
// spacing of a raw text moves the expected column.
INSTANTIATE_TEST_SUITE_P(
    Host, Refused,
    ::testing::Values(
        Refusal{"durationNan",
                {"poll", "--config", "CONFIG", "--duration", "nan"},
                withVariables({variable("a", 7, "1", 1)}),
                {},
                "--duration: expected a number of seconds from 0.001 to 2000000, not 'nan'"},
        Refusal{"waitNan",
                {"poll", "--config", "CONFIG", "--once", "--wait", "nan"},
                withVariables({variable("a", 7, "1", 1)}),
                {},
                "--wait: expected a number of seconds"},
        Refusal{"waitInfinite",
                {"read", "--config", "CONFIG", "7:1", "--wait", "inf"},
                withVariables({}),
                {},
                "--wait: expected a number of seconds"},
        Refusal{"maxAgeNan",
                {"poll", "--config", "CONFIG", "--max-age", "nan"},
                withVariables({variable("a", 7, "1", 1)}),
                {},
                "--max-age: expected a number of seconds from 0.01 to 86400, not 'nan'"},
        Refusal{"maxAgeInfinite",
                {"poll", "--config", "CONFIG", "--max-age", "-inf"},
                withVariables({variable("a", 7, "1", 1)}),
                {},
                "--max-age: expected a number of seconds from 0.01 to 86400, not '-inf'"},
        Refusal{"maxAgeTrailingText",
                {"poll", "--config", "CONFIG", "--max-age", "5s"},
                withVariables({variable("a", 7, "1", 1)}),
                {},
                "--max-age: expected a number of seconds from 0.01 to 86400, not '5s'"},
        Refusal{"stationFraction",
                {"read", "--config", "CONFIG", "7:1", "--station", "1.7"},
                withVariables({}),
                {},
                "--station: expected 0 to 255, not '1.7'"},
        Refusal{"replyTimeoutHuge",
                {"read", "--config", "CONFIG", "7:1", "--reply-timeout", "1e20"},
                withVariables({}),
                {},
                "--reply-timeout: expected a number of ms from 1 to 600000, not '1e20'"},
        Refusal{"intervalHuge",
                {"poll", "--config", "CONFIG", "--interval", "1e18"},
                withVariables({variable("a", 7, "1", 1)}),
                {},
                "--interval: expected 10 to 60000 ms, not '1e18'"},
        Refusal{"nonStandardBaud",
                {"read", "--config", "CONFIG", "7:1", "--baud", "12345"},
                withVariables({}),
                {},
                "baud rate 12345 is not a standard rate"},
        Refusal{"nonStandardBaudInTheFile",
                {"read", "--config", "CONFIG", "7:1"},
                QJsonObject{{"line", QJsonObject{{"port", "/dev/null"}, {"baud", 12345}}}},
                {},
                "CONFIG: line: field \"baud\": baud rate 12345 is not a standard rate"},
        Refusal{"duplicateKey",
                {"poll", "--config", "CONFIG"},
                {},
                "{\"line\": {\"port\": \"/dev/null\",\n          \"port\": \"/dev/ttyS0\"}}",
                "CONFIG: line 2, column 11: key \"port\" appears twice in one object (first at "
                "line 1, column 11)"},
        Refusal{"duplicateVariableField",
                {"poll", "--config", "CONFIG"},
                {},
                "{\"variables\": [\n {\"name\": \"a\", \"area\": 7, \"address\": \"1\",\n  "
                "\"count\": 1, \"area\": 8}]}",
                "CONFIG: line 3, column 15: key \"area\" appears twice"},
        Refusal{"notJson",
                {"poll", "--config", "CONFIG"},
                {},
                "{\"line\": {\"port\": \"/dev/null\"},\n \"variables\" []}",
                "CONFIG: line 2, column "},
        Refusal{"noVariables",
                {"poll", "--config", "CONFIG"},
                QJsonObject{},
                {},
                "CONFIG: no variables: poll has nothing to poll"},
        Refusal{"noVariablesForStats",
                {"stats", "--config", "CONFIG"},
                withVariables({}),
                {},
                "CONFIG: no variables: stats has nothing to poll"},
        Refusal{"beyondTheLink",
                {"poll", "--config", "CONFIG"},
                withVariables({variable("near", 7, "63", 1), variable("far", 7, "70", 2)}),
                {},
                "CONFIG: variable \"far\": field \"address\": area 7 words 70..71 lie beyond the "
                "reach of the line in link mode (words 0..63); relay mode (comInfo.relayMode 1) "
                "reaches words 0..9999"},
        Refusal{"countBeyondTheLink",
                {"poll", "--config", "CONFIG"},
                withVariables({variable("levels", 8, "120", 10)}),
                {},
                "CONFIG: variable \"levels\": field \"count\": area 8 words 120..129 lie beyond "
                "the reach of the line in link mode (words 0..127)"},
        Refusal{
            "bitsBeyondTheLink",
            {"poll", "--config", "CONFIG"},
            withVariables({variable("alarms", 0, "480", 1)}),
            {},
            "field \"address\": area 0 bit 768 (\"480\") lies beyond the reach of the line in link "
            "mode (bits 0..767 (\"00\"..\"47F\"))"},
        Refusal{"outsideTheImageInRelayMode",
                {"poll", "--config", "CONFIG"},
                withVariables({variable("big", 8, "250", 10)}, 1),
                {},
                "CONFIG: variable \"big\": field \"count\": area 8 words 250..259 lie outside "
                "the register image (words 0..255)"}),
    [](const ::testing::TestParamInfo<Refusal> &info) { return std::string(info.param.name); });

// Both tools must give the same message for the same path, the host through --config and the
// simulator through --values.
TEST(ConfigFiles, ThatAreNoRegularFilesAreRefusedAtOnce)
{
    Scratch scratch;
    const QString fifo = scratch.path("fifo.json");
    // Without this check a failed mkfifo would leave a missing file, and the test would no longer
    // be about a FIFO.
    ASSERT_EQ(mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
    // One byte over the limit: 1024 * 1024 + 1 = 1048577. The content is blanks only, so the size
    // has to be noticed before the text is judged as JSON.
    const QString big = writeText(scratch, "big.json", QByteArray(1024 * 1024 + 1, ' '));
    // /dev/zero never reaches an end, so a tool that read first and checked later would not
    // finish. The directory's message is matched without its path.
    const struct {
        QString path;
        QString message;
    } cases[] = {{fifo, fifo + ": a FIFO, not a regular file"},
                 {"/dev/zero", "/dev/zero: a character device, not a regular file"},
                 {scratch.path(""), "a directory, not a regular file"},
                 {big, big + ": larger than the limit of 1 MiB for an input file"}};
    for (const auto &c : cases) {
        // A FIFO without a writer would block a plain open for ever: the
        // bounded wait makes that a failure, not a hang.
        const ToolRun host = runHost({"poll", "--config", c.path}, 20000);
        ASSERT_TRUE(host.finished) << c.path.toStdString();
        EXPECT_EQ(host.exitCode, 2);
        EXPECT_TRUE(host.err.contains(c.message)) << host.err.toStdString();
        const ToolRun sim = runTool(simPath(), {"--values", c.path}, 20000);
        ASSERT_TRUE(sim.finished) << c.path.toStdString();
        EXPECT_EQ(sim.exitCode, 2);
        EXPECT_TRUE(sim.err.contains(c.message)) << sim.err.toStdString();
        // The simulator must give up before it announces a line, not merely exit with an error
        // later.
        EXPECT_FALSE(sim.out.contains("serving on"));
    }
}

TEST(ConfigFiles, WhatTheLineReachesInRelayModeLoads)
{
    // The variable link mode refuses passes in relay mode: the host gets as
    // far as loading the library (which the test makes fail).
    Scratch scratch;
    // These are words 70..71 of area 7, the same variable the beyondTheLink case refuses; only
    // relayMode differs.
    const QString config =
        scratch.write("relay.json", withVariables({variable("far", 7, "70", 2)}, 1));
    const ToolRun run = runHost({"poll", "--config", config, "--library", qtCorePath()});
    ASSERT_TRUE(run.finished);
    // Status 1 together with the complaint about entry points proves that the configuration
    // passed: a refusal would have ended with 2 before the library was opened. The library given
    // here is a real one that simply has none of the functions the host needs.
    EXPECT_EQ(run.exitCode, 1) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains("lacks the entry points")) << run.err.toStdString();
    // A non-standard rate is taken when asked for.
    const ToolRun custom = runHost({"read", "7:1", "--port", "/dev/null", "--baud", "12345",
                                    "--custom-baud", "--library", qtCorePath()});
    EXPECT_EQ(custom.exitCode, 1) << custom.err.toStdString();
    EXPECT_TRUE(custom.err.contains("lacks the entry points")) << custom.err.toStdString();
    // The file's non-standard rate, allowed on the command line or replaced there.
    const QString odd = scratch.write(
        "odd.json", QJsonObject{{"line", QJsonObject{{"port", "/dev/null"}, {"baud", 12345}}}});
    // The first run keeps the file's 12345 and permits it, the second replaces it with a standard
    // rate. Both must pass, so the rate has to be judged after the command line is applied;
    // judging the file by itself would refuse 12345 even with --baud 9600.
    for (const QStringList &extra : {QStringList{"--custom-baud"}, QStringList{"--baud", "9600"}}) {
        const ToolRun run =
            runHost(QStringList{"read", "7:1", "--config", odd, "--library", qtCorePath()} + extra);
        EXPECT_EQ(run.exitCode, 1) << run.err.toStdString();
        EXPECT_TRUE(run.err.contains("lacks the entry points")) << run.err.toStdString();
    }
}

// One refused run of the simulator. With empty values no --values option is passed, so the
// arguments alone must cause the refusal. The address notation tests have a struct of the same
// name with other fields; the unnamed namespace keeps the two types apart.
struct SimRefusal {
    const char *name;
    QStringList arguments;
    QByteArray values; // written as the --values file when not empty
    QString message;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// SimRefusal; otherwise the parameter is printed as raw bytes.
void PrintTo(const SimRefusal &c, std::ostream *os)
{
    *os << c.name;
}

class SimRefused : public ::testing::TestWithParam<SimRefusal>
{
};

TEST_P(SimRefused, WithExitStatusTwo)
{
    const SimRefusal &r = GetParam();
    Scratch scratch;
    QStringList arguments = r.arguments;
    // The values are written as raw text because some cases need JSON that is malformed or repeats
    // a key.
    if (!r.values.isEmpty())
        arguments << "--values" << writeText(scratch, "values.json", r.values);
    const ToolRun run = runTool(simPath(), arguments, 20000);
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_TRUE(run.err.contains(r.message)) << run.err.toStdString();
    EXPECT_FALSE(run.out.contains("serving on"));
}

// Each number is wrong in its own way: 1.7 is not whole, 1e20 exceeds any integer type, 65536 is
// one more than a 16-bit word holds, and 2 is no bit. The messages for values files also give the
// place by index, such as words[0].values[0], so a reader can find the entry. The duplicate
// "bytes" follows one space on the second line, hence column 2.
INSTANTIATE_TEST_SUITE_P(
    Sim, SimRefused,
    ::testing::Values(
        SimRefusal{"rateNan", {"--corrupt", "nan"}, {}, "--corrupt: expected RATE[:SEED]"},
        SimRefusal{"seedFraction", {"--no-reply", "0.5:1.7"}, {}, "--no-reply: expected RATE"},
        SimRefusal{"counterFraction", {"--counter", "7:1.7"}, {}, "--counter 7:1.7"},
        SimRefusal{"toggleHuge", {"--toggle", "0:1e18"}, {}, "--toggle 0:1e18"},
        SimRefusal{"setHugeAddress", {"--set", "1e20=00"}, {}, "--set 1e20=00"},
        SimRefusal{"tickFraction", {"--tick", "2.5"}, {}, "--tick"},
        SimRefusal{"nonStandardBaud", {"--baud", "12345"}, {}, "baud rate 12345 is not a standard"},
        SimRefusal{"wordValueFraction",
                   {},
                   R"({"words": [{"area": 7, "address": 0, "values": [1.7]}]})",
                   "words[0].values[0]: not a number"},
        SimRefusal{"wordValueHuge",
                   {},
                   R"({"words": [{"area": 7, "address": 0, "values": [1e20]}]})",
                   "words[0].values[0]: not a number"},
        SimRefusal{"wordValueAboveAWord",
                   {},
                   R"({"words": [{"area": 7, "address": 0, "values": [65536]}]})",
                   "words[0].values[0]: not a number"},
        SimRefusal{"bitValueTwo",
                   {},
                   R"({"bits": [{"area": 0, "address": 0, "values": [2]}]})",
                   "bits[0].values[0]: not a number"},
        SimRefusal{"addressFraction",
                   {},
                   R"({"counters": [{"area": 7, "address": 1.7}]})",
                   "counters[0]: needs whole numbers \"area\" and \"address\""},
        SimRefusal{"addressHuge",
                   {},
                   R"({"toggles": [{"area": 0, "address": 1e18}]})",
                   "toggles[0]: needs whole numbers"},
        SimRefusal{"duplicateKey",
                   {},
                   "{\"bytes\": {\"0x80\": \"01\"},\n \"bytes\": {}}",
                   "line 2, column 2: key \"bytes\" appears twice"},
        SimRefusal{"notJson", {}, "{\"bytes\": {\n\"0x80\" \"01\"}}", "line 2, column "}),
    [](const ::testing::TestParamInfo<SimRefusal> &info) { return std::string(info.param.name); });

} // namespace

namespace
{

// Each tool is tried without --custom-baud first and must refuse, then with it.
TEST(CustomBaud, ANonStandardRateWorksWhenAskedForInHostAndSimulator)
{
    const ToolRun refused = runTool(simPath(), {"--baud", "12345"}, 20000);
    EXPECT_EQ(refused.exitCode, 2);
    Simulator sim;
    QString error;
    // The bytes 34 12 at 0x80 are word 0 of area 7, low byte first: 0x1234, which is the 4660
    // expected at the end.
    ASSERT_TRUE(sim.start({"--baud", "12345", "--custom-baud", "--set", "0x80=3412"}, &error))
        << error.toStdString();
    // The simulator is already serving at this rate, so status 2 comes from the host's own check
    // of the option and not from a silent line.
    const ToolRun plain = runHost({"read", "7:0:1", "--port", sim.port(), "--baud", "12345"});
    EXPECT_EQ(plain.exitCode, 2) << plain.err.toStdString();
    const ToolRun run =
        runHost({"read", "7:0:1", "--port", sim.port(), "--baud", "12345", "--custom-baud"});
    // The simulator is stopped before the results are judged, so neither a failed assertion nor
    // the skip below leaves this step out.
    sim.stop();
    ASSERT_TRUE(run.finished);
    // A user-mode emulator has no termios2 for the serial library: the rate
    // is accepted but the port refuses it. Natively it must work.
    if (!qEnvironmentVariableIsEmpty("TARVIK_E2E_EMULATOR") &&
        run.err.contains("refuses the line settings (12345 baud")) {
        // The skip needs both the emulator variable and this particular message, and even then the
        // status must be exitPort. Any other failure under the emulator goes on to the checks
        // below and fails there.
        EXPECT_EQ(run.exitCode, exitPort);
        GTEST_SKIP() << "custom rates cannot be set under the emulator";
    }
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(run.out.contains("7:0:1: done: 4660")) << run.out.toStdString();
}

} // namespace
