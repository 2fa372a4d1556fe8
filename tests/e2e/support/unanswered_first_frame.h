// A fixture for the host against a simulator that leaves its first frame
// unanswered: with a 50 ms reply timeout and two retries, the first
// exchange is tried three times, unanswered each time, and dropped.
#ifndef TARVIK_E2E_UNANSWERED_FIRST_FRAME_H
#define TARVIK_E2E_UNANSWERED_FIRST_FRAME_H

#include "e2e_config.h"
#include "tool_process.h"

#include <gtest/gtest.h>

namespace e2e
{

class UnansweredFirstFrame : public ::testing::Test
{
  protected:
    // Starts the simulator and writes the host's configuration of variables.
    void start(const QList<Variable> &variables)
    {
        QString error;
        ASSERT_TRUE(sim.start({"--no-reply", "1"}, &error)) << error.toStdString();
        Settings settings;
        settings.replyTimeoutMs = 50;
        config = scratch.write("host.json", hostConfig(sim.port(), variables, settings));
    }

    // Stops the simulator; the frames it left unanswered.
    int stopUnanswered()
    {
        const QJsonObject report = sim.stop();
        return report.value("injected").toObject().value("no_reply").toInt();
    }

    Simulator sim;
    Scratch scratch;
    QString config;
};

} // namespace e2e

#endif
