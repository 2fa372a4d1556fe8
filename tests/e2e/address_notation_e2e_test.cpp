// One address notation across the tools: the simulator's options and values
// file name the bits the host reads under the same text, old values files
// with numbers still mean what they meant, the trace and the journal show the
// text with the bit number, and the configuration takes what README says.
#include "e2e_config.h"
#include "exit_status.h"
#include "tool_process.h"

#include <QtCore/QJsonArray>
#include <QtCore/QRegularExpression>

#include <gtest/gtest.h>

using namespace e2e;

namespace
{

QJsonObject bits(int area, const QJsonValue &address, int count)
{
    QJsonArray ones;
    for (int i = 0; i < count; ++i)
        ones.append(1);
    return QJsonObject{{"area", area}, {"address", address}, {"values", ones}};
}

TEST(AddressNotation, TheValuesFileReadsTextAsTheHostDoesAndNumbersAsBefore)
{
    // Area 0: "20" is bit 32, the number 20 is bit 20 ("14"); in area 5 both
    // forms name bit 12. Every other bit stays 0, so a misread address shows.
    Scratch scratch;
    const QString values = scratch.write(
        "values.json",
        QJsonObject{
            {"bits", QJsonArray{bits(0, "20", 1), bits(0, 20, 1), bits(5, "12", 1), bits(6, 3, 1)}},
            {"words",
             QJsonArray{
                 QJsonObject{{"area", 7}, {"address", "10"}, {"values", QJsonArray{1500, 20}}},
                 QJsonObject{{"area", 8}, {"address", 4}, {"values", QJsonArray{77}}}}}});
    Simulator sim;
    QString error;
    ASSERT_TRUE(sim.start({"--values", values}, &error)) << error.toStdString();
    const ToolRun run = runHost({"--port", sim.port(), "--quiet", "--json", "read", "0:20", "0:14",
                                 "0:10:4", "0:1F:3", "5:12", "6:3", "7:10:2", "8:4"});
    const ControllerModel memory = Simulator::memoryOf(sim.stop());
    ASSERT_TRUE(run.finished);
    ASSERT_EQ(run.exitCode, exitOk) << run.err.toStdString();

    EXPECT_TRUE(memory.bit(0, 32));
    EXPECT_TRUE(memory.bit(0, 20));
    EXPECT_TRUE(memory.bit(5, 12));
    EXPECT_TRUE(memory.bit(6, 3));
    EXPECT_EQ(memory.word(7, 10), 1500);
    EXPECT_EQ(memory.word(8, 4), 77);
    const QList<QList<int>> expected = {{1}, {1}, {0, 0, 0, 0}, {0, 1, 0},
                                        {1}, {1}, {1500, 20},   {77}};
    const QJsonArray reads = run.json().value("reads").toArray();
    ASSERT_EQ(reads.size(), expected.size());
    for (int i = 0; i < reads.size(); ++i) {
        const QJsonObject read = reads.at(i).toObject();
        EXPECT_EQ(numbers(read.value("values")), expected.at(i))
            << read.value("target").toString().toStdString();
    }
}

TEST(AddressNotation, CountersAndTogglesTakeTheHostsAddressText)
{
    // A toggle at 0:20 flips bit 32, never bit 20; a counter at 7:5 counts
    // word 5. The simulator's trace lists them as the host writes them.
    Simulator sim;
    QString error;
    ASSERT_TRUE(
        sim.start({"--toggle", "0:20", "--counter", "7:5", "--tick", "20", "--trace"}, &error))
        << error.toStdString();
    ASSERT_TRUE(sim.process().waitForError("tarvik-sim: toggle 0:20 (bit 32)"))
        << sim.process().err().toStdString();
    EXPECT_TRUE(sim.process().err().contains("tarvik-sim: counter 7:5\n"));
    const ToolRun run = runHost(
        {"--port", sim.port(), "--quiet", "--json", "poll", "--duration", "0.5", "0:14", "7:5"});
    const QJsonObject report = sim.stop();
    ASSERT_TRUE(run.finished);
    const QJsonObject values = run.json().value("values").toObject();
    EXPECT_EQ(numbers(values.value("0:14")), QList<int>{0}) << run.out.toStdString();
    EXPECT_GT(numbers(values.value("7:5")).value(0), 0) << run.out.toStdString();
    const ControllerModel memory = Simulator::memoryOf(report);
    EXPECT_FALSE(memory.bit(0, 20));
    EXPECT_GT(memory.word(7, 5), 0);
}

struct SimRefusal {
    const char *name;
    QStringList arguments;
    QString message;
};

// CTest names the test by this: what the case is, not its bytes.
void PrintTo(const SimRefusal &c, std::ostream *os)
{
    *os << c.name;
}

class SimAddressRefusal : public ::testing::TestWithParam<SimRefusal>
{
};

TEST_P(SimAddressRefusal, NamesTheFormExpected)
{
    const ToolRun run = runTool(simPath(), GetParam().arguments, 20000);
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, exitUsage);
    EXPECT_TRUE(run.err.contains(GetParam().message)) << run.err.toStdString();
    EXPECT_FALSE(run.out.contains("serving on"));
}

INSTANTIATE_TEST_SUITE_P(
    Sim, SimAddressRefusal,
    ::testing::Values(
        // 0x10 is no address text; "48" in area 0 is bit 128, beyond the
        // simulator's 768 bits of area 0 (bit 767 is "47F").
        SimRefusal{"hexNumberIsNoAddressText",
                   {"--toggle", "0:0x10"},
                   "--toggle 0:0x10: expected AREA:ADDRESS of a bit area 0..6 inside the memory, "
                   "the address as the host writes it (0:20 is bit 32"},
        SimRefusal{"aBitBeyondTheMemory", {"--toggle", "0:480"}, "--toggle 0:480: expected"},
        SimRefusal{"aHexBitInADecimalArea", {"--toggle", "5:1A"}, "--toggle 5:1A: expected"}),
    [](const ::testing::TestParamInfo<SimRefusal> &info) { return std::string(info.param.name); });

TEST(AddressNotation, TraceAndJournalShowTheTextWithTheBitNumber)
{
    QString error;
    Simulator sim2;
    ASSERT_TRUE(sim2.start({}, &error)) << error.toStdString();
    Scratch scratch;
    const QString config = scratch.write(
        "host.json",
        hostConfig(sim2.port(),
                   {{"lamps", 0, "20", 4}, {"relays", 5, "12", 2}, {"speed", 7, "10", 1}}));
    const ToolRun journal =
        runHost({"--config", config, "--quiet", "--trace", "journal", "--duration", "0.2"});
    const ToolRun json =
        runHost({"--config", config, "--quiet", "--json", "journal", "--duration", "0.2"});
    sim2.stop();
    ASSERT_TRUE(journal.finished);
    ASSERT_EQ(journal.exitCode, exitOk) << journal.err.toStdString();
    // The trace: "read bits area 0 at 20 (bit 32), 1 bytes"; areas whose text
    // is the number carry nothing beside it.
    EXPECT_TRUE(journal.err.contains(
        QRegularExpression("\\| read bits area 0 at 20 \\(bit 32\\), \\d+ bytes: good")))
        << journal.err.toStdString();
    // The read list frames whole bytes: area 5's bits are read from bit 8.
    EXPECT_TRUE(journal.err.contains(QRegularExpression("\\| read bits area 5 at \\d+, ")));
    EXPECT_TRUE(journal.err.contains(QRegularExpression("\\| read words area 7 at 10, ")));
    EXPECT_FALSE(journal.err.contains("area 0 at 32"));
    // The journal's lines and their decoding.
    EXPECT_TRUE(journal.out.contains(
        QRegularExpression("area 0, address 20 \\(bit 32\\), count \\d+, read, .*\\| read bits "
                           "area 0 at 20 \\(bit 32\\)")))
        << journal.out.toStdString();
    EXPECT_TRUE(journal.out.contains(QRegularExpression("area 5, address \\d+, count")));
    // JSON keeps the number and adds the text.
    ASSERT_TRUE(json.finished);
    bool seen = false;
    for (const QJsonValue &entry : json.json().value("entries").toArray()) {
        const QJsonObject e = entry.toObject();
        if (e.value("areaType").toInt() != 0)
            continue;
        seen = true;
        EXPECT_EQ(e.value("address").toInt(), 32);
        EXPECT_EQ(e.value("addressText").toString(), "20");
    }
    EXPECT_TRUE(seen) << json.out.toStdString();
}

struct ConfigCase {
    const char *name;
    QJsonObject variable;
    int exitCode;
    QString message; // on stderr, or empty
    QList<int> values;
};

void PrintTo(const ConfigCase &c, std::ostream *os)
{
    *os << c.name;
}

class ConfigAddress : public ::testing::TestWithParam<ConfigCase>
{
};

// README: every member is optional but a variable's name, area and address;
// count defaults to 1; a number is an address in areas 5..9 only.
TEST_P(ConfigAddress, IsTakenAsReadmeSays)
{
    Simulator sim;
    QString error;
    ASSERT_TRUE(sim.start({"--set", patternHex()}, &error)) << error.toStdString();
    Scratch scratch;
    const QString config =
        scratch.write("host.json", QJsonObject{{"line", QJsonObject{{"port", sim.port()}}},
                                               {"variables", QJsonArray{GetParam().variable}}});
    const ToolRun run = runHost({"--config", config, "--quiet", "--json", "poll", "--once"});
    sim.stop();
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, GetParam().exitCode) << run.err.toStdString();
    if (!GetParam().message.isEmpty()) {
        EXPECT_TRUE(run.err.contains(QString(GetParam().message).replace("CONFIG", config)))
            << run.err.toStdString();
    }
    if (GetParam().exitCode == exitOk) {
        EXPECT_EQ(numbers(run.json().value("values").toObject().value("v")), GetParam().values)
            << run.out.toStdString();
    }
}

QList<int> expect(int area, const char *address, int count)
{
    return expectedValues(patternModel(), {"v", area, address, count});
}

INSTANTIATE_TEST_SUITE_P(
    Host, ConfigAddress,
    ::testing::Values(
        ConfigCase{"countDefaultsToOne",
                   {{"name", "v"}, {"area", 7}, {"address", "10"}},
                   exitOk,
                   {},
                   expect(7, "10", 1)},
        ConfigCase{"aBitWithoutCountIsOneBit",
                   {{"name", "v"}, {"area", 0}, {"address", "12A"}},
                   exitOk,
                   {},
                   expect(0, "12A", 1)},
        ConfigCase{"aNumberInAWordAreaReadsAsItsText",
                   {{"name", "v"}, {"area", 7}, {"address", 10}, {"count", 2}},
                   exitOk,
                   {},
                   expect(7, "10", 2)},
        ConfigCase{"aNumberInAreaFiveReadsAsItsText",
                   {{"name", "v"}, {"area", 5}, {"address", 12}, {"count", 3}},
                   exitOk,
                   {},
                   expect(5, "12", 3)},
        ConfigCase{"aNumberInAreaZeroIsRefusedWithBothReadings",
                   {{"name", "v"}, {"area", 0}, {"address", 20}},
                   exitUsage,
                   "CONFIG: variable \"v\": field \"address\" 20: in area 0 an address is text, "
                   "a string of a decimal word and one hex digit of bit: bit 20 is \"14\", while "
                   "\"20\" is bit 32",
                   {}},
        ConfigCase{"aFractionNamesTheFormExpected",
                   {{"name", "v"}, {"area", 7}, {"address", 1.5}},
                   exitUsage,
                   "CONFIG: variable \"v\": field \"address\" 1.5 is not an address of area 7 (a "
                   "decimal number, as a string or a whole number)",
                   {}},
        ConfigCase{"aBadTextNamesTheFormExpected",
                   {{"name", "v"}, {"area", 2}, {"address", "1G"}},
                   exitUsage,
                   "field \"address\" \"1G\" is not an address of area 2 (a decimal word and one "
                   "hex digit of bit, e.g. \"12A\" (bit 202), as a string)",
                   {}}),
    [](const ::testing::TestParamInfo<ConfigCase> &info) { return std::string(info.param.name); });

} // namespace
