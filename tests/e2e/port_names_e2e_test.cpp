// Ports as the engineer names them: a name with a slash is a path (relative
// to the working directory), a bare name is a device under /dev, and every
// message names the path that was tried.
#include "exit_status.h"
#include "tool_process.h"

#include <QtCore/QDir>
#include <QtCore/QFile>

#include <gtest/gtest.h>
#include <ostream>

using namespace e2e;

namespace
{

// Runs the host in dir (the working directory is the test's own for that
// while), polling one word once from port.
ToolRun pollIn(const QString &dir, const QString &port)
{
    const QString before = QDir::currentPath();
    QDir::setCurrent(dir);
    const ToolRun run = runHost({"--port", port, "poll", "--once", "7:10"});
    QDir::setCurrent(before);
    return run;
}

struct NameCase {
    const char *name;
    const char *port;  // as given; SIM stands for the simulator's port
    const char *tried; // the path the messages name; DIR: the working directory
    bool opens;
    const char *message; // part of stderr when it does not open
};

// Printed by its name: the test's name holds still from run to run.
void PrintTo(const NameCase &c, std::ostream *os)
{
    *os << c.name;
}

class PortNames : public ::testing::TestWithParam<NameCase>
{
};

TEST_P(PortNames, AreOpenedAsNamedAndMessagesNameThePathTried)
{
    const NameCase &c = GetParam();
    Simulator sim;
    QString error;
    ASSERT_TRUE(sim.start({}, &error)) << error.toStdString();
    Scratch scratch;
    const QString dir = QDir(scratch.path(QString())).canonicalPath();
    // run/rel: a relative path to the simulator's pseudo-terminal.
    ASSERT_TRUE(QDir(dir).mkpath("run"));
    ASSERT_TRUE(QFile::link(sim.port(), dir + "/run/rel"));

    const QString port = QString::fromLatin1(c.port).replace("SIM", sim.port());
    const QString tried =
        QString::fromLatin1(c.tried).replace("DIR", dir).replace("SIM", sim.port());
    const ToolRun run = pollIn(dir, port);
    sim.stop();
    ASSERT_TRUE(run.finished);
    // The settings line names the path too.
    EXPECT_TRUE(run.out.startsWith(QStringLiteral("port %1, ").arg(tried)))
        << run.out.toStdString();
    if (c.opens) {
        EXPECT_EQ(run.exitCode, exitOk) << run.err.toStdString();
    } else {
        EXPECT_EQ(run.exitCode, exitPort) << run.err.toStdString();
        EXPECT_TRUE(run.err.contains(QStringLiteral("serial port %1%2").arg(tried, c.message)))
            << run.err.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Host, PortNames,
    ::testing::Values(NameCase{"relativePath", "run/rel", "DIR/run/rel", true, ""},
                      NameCase{"dotRelativePath", "./run/rel", "DIR/run/rel", true, ""},
                      NameCase{"absolutePath", "SIM", "SIM", true, ""},
                      NameCase{"missingRelativePath", "run/missing", "DIR/run/missing", false,
                               ": No such file or directory"},
                      NameCase{"bareName", "tarvik-no-such-port", "/dev/tarvik-no-such-port", false,
                               ": No such file or directory"},
                      // A bare name is a device: /dev/null exists but is no terminal.
                      NameCase{"bareNameOfADevice", "null", "/dev/null", false,
                               ": Inappropriate ioctl for device"}),
    [](const ::testing::TestParamInfo<NameCase> &info) { return std::string(info.param.name); });

} // namespace
