// A settle time below the reply timeout lets a late reply pass for the next
// frame's reply. It stays allowed (0 for a line known to be clean), but a
// run with it says so: in the settings line, on stderr and in the JSON
// result, whatever the command.
#include "e2e_config.h"
#include "exit_status.h"
#include "tool_process.h"

#include <QtCore/QJsonArray>

#include <gtest/gtest.h>
#include <ostream>

using namespace e2e;

namespace
{

constexpr int kReplyTimeoutMs = 100;

struct SettleCase {
    const char *name;
    QStringList options;
    bool warned;
    const char *header; // how the settings line ends
};

// Printed by its name: the test's name holds still from run to run.
void PrintTo(const SettleCase &c, std::ostream *os)
{
    *os << c.name;
}

class UnsafeSettle : public ::testing::TestWithParam<SettleCase>
{
};

TEST_P(UnsafeSettle, IsNamedInTheHeaderOnStderrAndInJson)
{
    const SettleCase &c = GetParam();
    Simulator sim;
    QString error;
    ASSERT_TRUE(sim.start({}, &error)) << error.toStdString();
    for (const char *command : {"poll", "read"}) {
        SCOPED_TRACE(command);
        QStringList arguments{"--port", sim.port(), "--reply-timeout",
                              QString::number(kReplyTimeoutMs)};
        arguments << c.options << QLatin1String(command) << "7:10:2"
                  << "--json";
        if (QLatin1String(command) == QLatin1String("poll"))
            arguments << "--once";
        const ToolRun run = runHost(arguments);
        ASSERT_TRUE(run.finished);
        // Allowed: the run works as usual on a clean line.
        EXPECT_EQ(run.exitCode, exitOk) << run.err.toStdString();
        // With --json the settings line is on stderr.
        EXPECT_TRUE(run.err.contains(QLatin1String(c.header) + QLatin1Char('\n')))
            << run.err.toStdString();
        const QString warning =
            QStringLiteral("tarvik-host: warning: settle time %1 ms is below the reply timeout "
                           "(100 ms): a reply that comes after its timeout can be taken for the "
                           "next frame's reply")
                .arg(c.options.value(1));
        EXPECT_EQ(run.err.contains(warning), c.warned) << run.err.toStdString();
        const QJsonArray warnings =
            run.json().value("stats").toObject().value("warnings").toArray();
        ASSERT_EQ(warnings.size(), c.warned ? 1 : 0) << run.out.toStdString();
        if (c.warned) {
            EXPECT_TRUE(("tarvik-host: warning: " + warnings.at(0).toString()).startsWith(warning));
        }
    }
    sim.stop();
}

INSTANTIATE_TEST_SUITE_P(
    Host, UnsafeSettle,
    ::testing::Values(
        SettleCase{"zero",
                   {"--settle-ms", "0"},
                   true,
                   "reply timeout 100 ms, settle time 0 ms (unsafe: below the reply timeout)"},
        SettleCase{"one",
                   {"--settle-ms", "1"},
                   true,
                   "reply timeout 100 ms, settle time 1 ms (unsafe: below the reply timeout)"},
        SettleCase{"justBelow",
                   {"--settle-ms", "99"},
                   true,
                   "reply timeout 100 ms, settle time 99 ms (unsafe: below the reply timeout)"},
        SettleCase{
            "equal", {"--settle-ms", "100"}, false, "reply timeout 100 ms, settle time 100 ms"},
        SettleCase{"byDefault", {}, false, "reply timeout 100 ms"}),
    [](const ::testing::TestParamInfo<SettleCase> &info) { return std::string(info.param.name); });

} // namespace
