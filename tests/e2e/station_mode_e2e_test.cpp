// In single-station mode the driver sends every frame to the settings
// record's station: a target or variable of another station is refused
// before anything goes out, never sent to the wrong station.
#include "e2e_config.h"
#include "exit_status.h"
#include "tool_process.h"

#include <gtest/gtest.h>

using namespace e2e;

namespace
{

// Both tests expect this same ending, whether the foreign station came from the command line or
// from a variable in the configuration.
const QString kMultiStation = "other stations need multi-station mode (comInfo.multiStation 1)";

TEST(StationMode, AnotherStationOnTheCommandLineIsRefused)
{
    Simulator sim;
    QString error;
    ASSERT_TRUE(sim.start({"--set", patternHex()}, &error)) << error.toStdString();
    Scratch scratch;
    // The variable list is empty because each command names its own target. The default settings
    // leave multiStation at 0 with comInfo.station 1, which is what makes --station 2 a conflict.
    const QString config = scratch.write("host.json", hostConfig(sim.port(), {}));
    // The same simulator stays up through the three refused runs and the accepted one, so its
    // final report covers them all.
    for (const QStringList &command : {QStringList{"write", "7:10=5"}, QStringList{"read", "7:10"},
                                       QStringList{"poll", "--once", "7:10"}}) {
        const ToolRun run = runHost(QStringList{"--config", config, "--station", "2"} + command);
        ASSERT_TRUE(run.finished);
        EXPECT_EQ(run.exitCode, exitUsage) << command.join(' ').toStdString();
        EXPECT_TRUE(run.err.contains("--station 2 differs from the station of the settings record "
                                     "(comInfo.station 1): in single-station mode every frame "
                                     "goes to station 1; " +
                                     kMultiStation))
            << run.err.toStdString();
    }
    // The settings record's own station is fine, and the write goes out.
    const ToolRun same = runHost({"--config", config, "--station", "1", "write", "7:10=5"});
    EXPECT_EQ(same.exitCode, exitOk) << same.err.toStdString();
    // Memory alone could not expose a refused write that reached station 1 by mistake, since it
    // carries the same 5 for the same word as the accepted one. The byte_write count of exactly 1
    // tells them apart.
    const QJsonObject report = sim.stop();
    ControllerModel expected = patternModel();
    expected.setWord(7, 10, 5);
    EXPECT_EQ(Simulator::memoryOf(report).memoryHex(), expected.memoryHex());
    EXPECT_EQ(report.value("frames").toObject().value("byte_write").toInt(), 1)
        << "only the write to station 1 went out";
}

TEST(StationMode, AVariableOfAnotherStationIsRefusedAtLoad)
{
    Scratch scratch;
    // No simulator is needed: the refusal has to come while the configuration is loaded, so the
    // port is only a placeholder.
    QJsonObject config = hostConfig("/dev/null", {{"speed", 7, "10", 1}});
    // Qt's JSON getters return copies, so the changed variable has to be put back into the array
    // and the array into the configuration. Without both steps the file would keep station 1 from
    // hostConfig and nothing would be refused.
    QJsonArray variables = config.value("variables").toArray();
    QJsonObject speed = variables.at(0).toObject();
    speed.insert("station", 3);
    variables.replace(0, speed);
    config.insert("variables", variables);
    const QString path = scratch.write("host.json", config);
    const ToolRun run = runHost({"poll", "--once", "--config", path});
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, exitUsage);
    EXPECT_TRUE(run.err.contains("variable \"speed\": field \"station\" 3 differs from "
                                 "comInfo.station 1: in single-station mode every frame goes to "
                                 "station 1; " +
                                 kMultiStation))
        << run.err.toStdString();
}

} // namespace
