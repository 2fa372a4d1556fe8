// poll --once --csv records the one cycle it read, with the values the
// controller holds.
#include "e2e_config.h"
#include "exit_status.h"
#include "tool_process.h"

#include <QtCore/QFile>

#include <gtest/gtest.h>

using namespace e2e;

namespace
{

// Starts a simulator whose memory holds two known words, polls them once with the CSV option, and
// checks the written file: a header and exactly one row. The simulator's own report confirms that
// the values were fetched over the line as word reads.
TEST(CsvOnce, RecordsTheCycleItRead)
{
    Simulator sim;
    QString error;
    // Words are stored low byte first: 2A 00 at 0x80 is 7:0 = 42, and the following 07 00 is 7:1 =
    // 7.
    ASSERT_TRUE(sim.start({"--set", "0x80=2A000700"}, &error)) << error.toStdString();
    Scratch scratch;
    const QString csv = scratch.path("values.csv");
    const ToolRun run =
        runHost({"--port", sim.port(), "--quiet", "poll", "--once", "--csv", csv, "7:0", "7:1"});
    const QJsonObject report = sim.stop();
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, exitOk) << run.err.toStdString();
    EXPECT_GE(report.value("frames").toObject().value("word_read").toInt(), 1);
    QFile file(csv);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Text));
    const QStringList lines = QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2) << lines.join('\n').toStdString();
    EXPECT_EQ(lines.at(0), "time,seconds,7:0,7:1,stale");
    const QStringList cells = lines.at(1).split(',');
    ASSERT_EQ(cells.size(), 5) << lines.at(1).toStdString();
    // mid(2) skips time and seconds, which stay unchecked; the stale cell of this row must be
    // empty.
    EXPECT_EQ(cells.mid(2), (QStringList{"42", "7", ""}));
}

} // namespace
