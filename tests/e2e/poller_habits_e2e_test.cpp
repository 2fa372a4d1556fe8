// The poller's habits against the simulator: a poll cycle period (--rate),
// 32-bit and float writes, a display format per variable, several stations
// on the command line.
#include "e2e_config.h"
#include "exit_status.h"
#include "tool_process.h"

#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QRegularExpression>

#include <gtest/gtest.h>

using namespace e2e;

namespace
{

// Holds a simulator and a scratch directory but starts nothing by itself, because the tests need
// different simulator arguments. Each test calls start() before it builds a configuration, since
// the port comes from the running simulator.
class PollerHabits : public ::testing::Test
{
  protected:
    void start(const QStringList &simArguments = {})
    {
        QString error;
        // ASSERT_TRUE needs a function that returns void, and on failure it leaves only start(),
        // not the test that called it.
        ASSERT_TRUE(sim.start(simArguments, &error)) << error.toStdString();
    }
    QString configWith(const QList<Variable> &variables, const Settings &settings = Settings())
    {
        return scratch.write("host.json", hostConfig(sim.port(), variables, settings));
    }

    Simulator sim;
    Scratch scratch;
};

// One variable, so one exchange is one turn of the read list.
TEST_F(PollerHabits, RateSpacesTheCyclesOfTheReadList)
{
    start();
    const QString config = configWith({{"speed", 7, "10", 1}});
    struct Case {
        QStringList rate;
        int fewest;
        int most;
    };
    // Two seconds: with --rate 250 at most 8 turns start (at 0, 250, ...,
    // 1750 ms); without it the line allows hundreds.
    const Case cases[] = {{{"--rate", "250"}, 3, 9}, {{"-l", "250"}, 3, 9}, {{}, 10, 1000000}};
    // The two ranges do not overlap: at most 9 turns with a rate, at least 10 without one. A rate
    // that was ignored would therefore fail the first two cases. The 9 leaves room for one turn
    // more than the 8 worked out above.
    for (const Case &c : cases) {
        const ToolRun run = runHost(
            QStringList{"--quiet", "poll", "--json", "--config", config, "--duration", "2"} +
            c.rate);
        ASSERT_TRUE(run.finished);
        EXPECT_EQ(run.exitCode, exitOk) << run.err.toStdString();
        const int turns = run.json().value("stats").toObject().value("exchanges").toInt();
        EXPECT_GE(turns, c.fewest) << c.rate.join(' ').toStdString();
        EXPECT_LE(turns, c.most) << c.rate.join(' ').toStdString();
    }
}

// Each bad value breaks the rule in its own way: zero, negative, a fraction, not a number, and
// 3600001, which is one millisecond more than an hour.
TEST_F(PollerHabits, RateIsAPositiveWholeNumberOfMilliseconds)
{
    start();
    const QString config = configWith({{"speed", 7, "10", 1}});
    for (const char *bad : {"0", "-5", "1.5", "nan", "3600001"}) {
        const ToolRun run =
            runHost({"--quiet", "poll", "--once", "--config", config, "--rate", bad});
        ASSERT_TRUE(run.finished);
        EXPECT_EQ(run.exitCode, exitUsage) << bad;
        EXPECT_TRUE(run.err.contains("--rate")) << run.err.toStdString();
    }
    // A rate of 100 is valid for poll, so this refusal is about the command and not the value.
    const ToolRun read = runHost({"--quiet", "read", "--config", config, "--rate", "100", "speed"});
    EXPECT_EQ(read.exitCode, exitUsage);
    EXPECT_TRUE(read.err.contains("--rate applies to poll only")) << read.err.toStdString();
}

// Area 7 starts at controller byte 0x80, a word's low byte first.
QString wordsAt(int word, const char *hexBytes)
{
    // Each word takes two bytes: wordsAt(10, "2100") gives 0x80 + 20 = 0x94, so the text is
    // "0x94=2100" and word 10 holds 0x0021.
    return QStringLiteral("0x%1=%2").arg(0x80 + 2 * word, 0, 16).arg(QLatin1String(hexBytes));
}

// Adds members to the variable called name and returns the changed configuration. The caller's
// object stays as it was, because config is taken by value. A name that is not in the list changes
// nothing.
QJsonObject withFormat(QJsonObject config, const QString &name, const QJsonObject &members)
{
    QJsonArray variables = config.value("variables").toArray();
    for (int i = 0; i < variables.size(); ++i) {
        QJsonObject v = variables.at(i).toObject();
        if (v.value("name").toString() != name)
            continue;
        for (auto it = members.begin(); it != members.end(); ++it)
            v.insert(it.key(), it.value());
        // v and variables are copies, so each has to be put back into the object it came from;
        // without both steps the new members would be lost.
        variables[i] = v;
    }
    config.insert("variables", variables);
    return config;
}

// speed one word 0x0021, pair two words 0xFFFE 0x1234, temp 1.5 as a float
// with its high word first.
class FormatsPerVariable : public PollerHabits
{
  protected:
    void SetUp() override
    {
        // With the low byte first, FEFF3412 is the words 0xFFFE and 0x1234, and C03F0000 is 0x3FC0
        // and 0x0000. Joined with the high word first, the latter pair is 0x3FC00000, the float
        // 1.5.
        start({"--set", wordsAt(10, "2100"), "--set", wordsAt(20, "FEFF3412"), "--set",
               wordsAt(30, "C03F0000")});
        const QJsonObject plain = hostConfig(
            sim.port(), {{"speed", 7, "10", 1}, {"pair", 7, "20", 2}, {"temp", 7, "30", 2}});
        // Only temp gets a format of its own; speed and pair keep the default, so the tests can
        // tell a variable's own setting from the general one.
        config = scratch.write(
            "host.json",
            withFormat(plain, "temp", {{"format", "float"}, {"wordOrder", "high-first"}}));
    }
    // Runs one poll cycle with a CSV file and returns its lines, with extra appended to the
    // command line. It checks the exit code with EXPECT because ASSERT cannot be used in a
    // function that returns a value.
    QStringList csvLines(const QStringList &extra)
    {
        const QString path = scratch.path("values.csv");
        const ToolRun run = runHost(
            QStringList{"--quiet", "poll", "--once", "--config", config, "--csv", path} + extra);
        EXPECT_EQ(run.exitCode, exitOk) << run.err.toStdString();
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
            return {};
        return QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
    }

    QString config;
};

TEST_F(FormatsPerVariable, TheTableShowsEachVariableInItsOwnFormat)
{
    const ToolRun run = runHost({"--quiet", "poll", "--once", "--config", config});
    sim.stop();
    EXPECT_EQ(run.exitCode, exitOk) << run.err.toStdString();
    // The default format is decimal, so 0x0021 appears as 33. The line break in the pattern makes
    // the value the last thing in its row.
    EXPECT_TRUE(run.out.contains(QRegularExpression("speed +area 7 at 10 .* 33\n")))
        << run.out.toStdString();
    EXPECT_TRUE(run.out.contains(QRegularExpression("pair +area 7 at 20 .* 65534 4660\n")))
        << run.out.toStdString();
    EXPECT_TRUE(run.out.contains(QRegularExpression("temp +area 7 at 30 .* 1.5\n")))
        << run.out.toStdString();
}

// values holds the words as they lie in memory, while shown holds the text of the table with the
// format that produced it.
TEST_F(FormatsPerVariable, JsonCarriesTheShownValuesBesideThePlainWords)
{
    const ToolRun run = runHost({"--quiet", "poll", "--once", "--json", "--config", config});
    sim.stop();
    const QJsonObject out = run.json();
    EXPECT_EQ(numbers(out.value("values").toObject().value("temp")), (QList<int>{0x3FC0, 0}));
    const QJsonObject temp = out.value("shown").toObject().value("temp").toObject();
    // The whole objects are compared, so an extra member fails too: speed, in dec, must have no
    // wordOrder.
    EXPECT_EQ(temp, (QJsonObject{{"format", "float"},
                                 {"wordOrder", "high-first"},
                                 {"values", QJsonArray{"1.5"}}}));
    EXPECT_EQ(out.value("shown").toObject().value("speed").toObject(),
              (QJsonObject{{"format", "dec"}, {"values", QJsonArray{"33"}}}));
}

TEST_F(FormatsPerVariable, CsvKeepsSingleWordsWhole)
{
    struct Case {
        QStringList format;
        QString header;
        QString values; // the cells after time and seconds
    };
    // A --format on the command line replaces the variable's own format and its word order. With
    // i32, temp is read low word first, so 0x3FC0 and 0x0000 make 0x00003FC0, which is 16320, and
    // pair makes 0x1234FFFE, which is 305463294. Two words joined to one value take one column
    // without an index.
    const Case cases[] = {
        {{}, "time,seconds,speed,pair[0],pair[1],temp,stale", "33,65534,4660,1.5,"},
        // A 32-bit --format takes the variables of two words, not speed.
        {{"-f", "i32"}, "time,seconds,speed,pair,temp,stale", "33,305463294,16320,"},
        {{"-f", "hex"},
         "time,seconds,speed,pair[0],pair[1],temp[0],temp[1],stale",
         "0x0021,0xFFFE,0x1234,0x3FC0,0x0000,"},
    };
    for (const Case &c : cases) {
        const QStringList lines = csvLines(c.format);
        // One header and one row, although every case writes to the same path: each run has to
        // start the file anew.
        ASSERT_EQ(lines.size(), 2) << c.format.join(' ').toStdString();
        EXPECT_EQ(lines.at(0), c.header);
        // section(',', 2) drops the time and the seconds, which differ from run to run. The comma
        // at the end of the expected text stands before the empty stale cell.
        EXPECT_EQ(lines.at(1).section(',', 2), c.values) << c.format.join(' ').toStdString();
    }
    sim.stop();
}

// Builds a configuration with one unsuitable variable for each case and expects the usage status.
// The first case checks the message at length, the others only the part that differs.
TEST_F(PollerHabits, AFormatThatDoesNotFitTheVariableIsRefusedAtLoad)
{
    start();
    struct Case {
        Variable variable;
        QJsonObject members;
        const char *message;
    };
    // The formats that join two words are refused for one word, for an odd count and for bits. The
    // later cases have a fitting area and count, so that only the format name or the word order is
    // at fault.
    const Case cases[] = {
        {{"one", 7, "10", 1},
         {{"format", "float"}},
         "variable \"one\": field \"format\" float shows two words as one value: it needs a word "
         "area (7..9) and an even count, not 1 word of area 7"},
        {{"three", 8, "0", 3}, {{"format", "u32"}}, "not 3 words of area 8"},
        {{"lamps", 0, "0", 2}, {{"format", "i32"}}, "not 2 bits of area 0"},
        {{"w", 7, "0", 2}, {{"format", "oct"}}, "field \"format\" \"oct\" is not dec, hex"},
        {{"w", 7, "0", 2},
         {{"format", "hex"}, {"wordOrder", "high-first"}},
         "field \"wordOrder\" applies to the formats u32, i32 and float only"},
        {{"w", 7, "0", 2},
         {{"format", "u32"}, {"wordOrder", "middle"}},
         "field \"wordOrder\" \"middle\" is not low-first or high-first"},
    };
    for (const Case &c : cases) {
        const QString config =
            scratch.write("bad.json", withFormat(hostConfig(sim.port(), {c.variable}),
                                                 c.variable.name, c.members));
        const ToolRun run = runHost({"--quiet", "poll", "--once", "--config", config});
        EXPECT_EQ(run.exitCode, exitUsage) << c.message;
        EXPECT_TRUE(run.err.contains(QLatin1String(c.message))) << run.err.toStdString();
    }
}

// Makes all the writes first, then stops the simulator once and compares its memory with the
// expected words.
TEST_F(PollerHabits, ThirtyTwoBitWritesLandInTwoWordsInTheChosenOrder)
{
    start();
    const QString config = scratch.write(
        "host.json",
        withFormat(hostConfig(sim.port(), {{"temp", 7, "30", 2}, {"speed", 7, "10", 1}}), "temp",
                   {{"format", "float"}, {"wordOrder", "high-first"}}));
    struct Case {
        QStringList arguments;
        int word;
        QList<int> words;
    };
    // 2.5 is 0x40200000, so with the high word first word 30 gets 0x4020. 70000 is 0x00011170,
    // stored low word first, the default, as 0x1170 and 0x0001. -2 is 0xFFFFFFFE and -1.5 is
    // 0xBFC00000, each split in the order its options ask for.
    const Case cases[] = {
        // The variable's own format and order.
        {{"temp=2.5"}, 30, {0x4020, 0x0000}},
        {{"-f", "u32", "7:40=0x12345678,70000"}, 40, {0x5678, 0x1234, 0x1170, 0x0001}},
        {{"-f", "i32", "--word-order", "high-first", "7:50=-2"}, 50, {0xFFFF, 0xFFFE}},
        {{"-f", "float", "--word-order", "low-first", "7:60=-1.5"}, 60, {0x0000, 0xBFC0}},
    };
    for (const Case &c : cases) {
        const ToolRun run =
            runHost(QStringList{"--quiet", "write", "--config", config} + c.arguments);
        EXPECT_EQ(run.exitCode, exitOk) << run.err.toStdString();
    }
    const ControllerModel memory = Simulator::memoryOf(sim.stop());
    // The cases write to separate words (30 to 31, 40 to 43, 50 to 51 and 60 to 61), so no later
    // write hides the result of an earlier one.
    for (const Case &c : cases)
        EXPECT_EQ(memory.words(7, c.word, c.words.size()), c.words)
            << c.arguments.join(' ').toStdString();
}

TEST_F(PollerHabits, ThirtyTwoBitWritesAreRefusedWhereTheyDoNotFit)
{
    start();
    const QString config =
        scratch.write("host.json", hostConfig(sim.port(), {{"speed", 7, "10", 1},
                                                           {"three", 7, "20", 3},
                                                           {"pair", 7, "30", 2},
                                                           {"lamp", 0, "3", 1}}));
    struct Case {
        QStringList arguments;
        const char *message;
    };
    // The first four cases fail on the size or kind of the target: one word, three words, a bit,
    // and four words for a variable of two. The others fail on the value: 3000000000 is above
    // 2147483647, the largest i32, -1 is below zero, and 1e39 is beyond the largest float, about
    // 3.4e38.
    const Case cases[] = {
        {{"-f", "float", "speed=1"},
         "float writes two words per value, and variable \"speed\" has 1 word: nothing is "
         "written"},
        {{"-f", "u32", "three=1"}, "and variable \"three\" has 3 words"},
        {{"-f", "i32", "lamp=1"}, "i32 writes two words per value, and area 0 holds bits"},
        {{"-f", "u32", "pair=1,2"}, "2 u32 values (4 words) for variable \"pair\" of 2 words"},
        {{"-f", "i32", "7:0=3000000000"}, "'3000000000' is not an i32 value"},
        {{"-f", "u32", "7:0=-1"}, "'-1' is not a u32 value"},
        {{"-f", "float", "7:0=nan"}, "'nan' is not a float value"},
        {{"-f", "float", "7:0=1e39"}, "'1e39' is not a float value"},
    };
    for (const Case &c : cases) {
        const ToolRun run =
            runHost(QStringList{"--quiet", "write", "--config", config} + c.arguments);
        EXPECT_EQ(run.exitCode, exitUsage) << c.message;
        EXPECT_TRUE(run.err.contains(QLatin1String(c.message))) << run.err.toStdString();
    }
    // Nothing went out.
    const QJsonObject report = sim.stop();
    // One simulator served all the cases, so this sum of zero covers every refused write at once.
    EXPECT_EQ(sumOf(report.value("frames").toObject()), 0);
}

TEST_F(PollerHabits, SeveralStationsOnTheCommandLineArePolledEach)
{
    start({"--set", wordsAt(10, "2100")});
    Settings multi;
    // A list of stations needs multi-station mode. The configuration supplies that setting and the
    // port but no variables; the target comes from the command line.
    multi.multiStation = 1;
    const QString config = configWith({}, multi);
    const ToolRun run = runHost({"--quiet", "poll", "--once", "--json", "--config", config,
                                 "--station", "1,3,5", "7:10:1"});
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, exitOk) << run.err.toStdString();
    const QJsonObject values = run.json().value("values").toObject();
    // Each station gets an entry of its own, the target's text with @ and the station number
    // added. QJsonObject returns its keys sorted, so the order here is fixed.
    EXPECT_EQ(values.keys(), (QStringList{"7:10:1@1", "7:10:1@3", "7:10:1@5"}));
    // All three values are 33, so they cannot show which station answered. The good replies
    // counted for each station below do that.
    for (const QJsonValue &v : values)
        EXPECT_EQ(numbers(v), (QList<int>{33}));
    // Each station was asked and answered.
    const QJsonObject stations = run.json().value("stats").toObject().value("stations").toObject();
    for (const char *n : {"1", "3", "5"})
        EXPECT_GE(stations.value(QLatin1String(n)).toObject().value("goodReplies").toInt(), 1) << n;
    sim.stop();
}

TEST_F(PollerHabits, AStationListIsRefusedWhereItCannotWork)
{
    start();
    Settings multi;
    multi.multiStation = 1;
    // Two configurations that differ only in the mode: the first case needs one without
    // multi-station mode, and the others need one with it, so that the list or the command is what
    // gets refused.
    const QString single = scratch.write("single.json", hostConfig(sim.port(), {{"w", 7, "0", 1}}));
    const QString several =
        scratch.write("multi.json", hostConfig(sim.port(), {{"w", 7, "0", 1}}, multi));
    struct Case {
        QStringList arguments;
        const char *message;
    };
    // "1,1" names a station twice and "1," ends in an empty entry; both get the same message. The
    // list 1,3 is valid in itself, but stats accepts only one station.
    const Case cases[] = {
        {{"poll", "--config", single, "--station", "1,3", "7:10"},
         "--station 1,3: several stations need multi-station mode (comInfo.multiStation 1)"},
        {{"poll", "--config", several, "--station", "1,1", "7:10"},
         "a list of different stations 0 to 255, e.g. 1,3,5"},
        {{"poll", "--config", several, "--station", "1,", "7:10"},
         "a list of different stations 0 to 255, e.g. 1,3,5"},
        {{"stats", "--config", several, "--station", "1,3"}, "stats --station takes one station"},
    };
    for (const Case &c : cases) {
        const ToolRun run = runHost(QStringList{"--quiet"} + c.arguments);
        EXPECT_EQ(run.exitCode, exitUsage) << c.message;
        EXPECT_TRUE(run.err.contains(QLatin1String(c.message))) << run.err.toStdString();
    }
    // Stopping the simulator after the last case gives the frames of all the runs together, and
    // none was sent.
    EXPECT_EQ(sumOf(sim.stop().value("frames").toObject()), 0);
}

} // namespace
