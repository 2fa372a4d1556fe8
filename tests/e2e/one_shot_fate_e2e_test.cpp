// One-shot reads queued together when the first one's exchange is dropped:
// that read failed with its code, the others were purged after it, in the
// text, in JSON and in the summary.
#include "exit_status.h"
#include "tool_process.h"
#include "unanswered_first_frame.h"

#include <QtCore/QJsonArray>

#include <gtest/gtest.h>

using namespace e2e;

namespace
{

class OneShotFate : public UnansweredFirstFrame
{
  protected:
    void SetUp() override { start({}); }
    // The simulator answered none of the three frames of the one exchange
    // (the first try and two retries).
    void expectOneExchangeSilenced() { EXPECT_EQ(stopUnanswered(), 3); }
};

TEST_F(OneShotFate, TextSaysWhichFailedAndWhichWerePurged)
{
    const ToolRun run = runHost({"--quiet", "read", "--config", config, "0:47E", "7:0", "8:0"});
    expectOneExchangeSilenced();
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, exitRequestFailed);
    const QString purged = ": purged: another exchange was dropped before it was answered\n";
    EXPECT_TRUE(run.out.contains("0:47E: failed: nothing received (code 44)\n"))
        << run.out.toStdString();
    EXPECT_TRUE(run.out.contains("7:0" + purged)) << run.out.toStdString();
    EXPECT_TRUE(run.out.contains("8:0" + purged)) << run.out.toStdString();
    EXPECT_TRUE(run.out.contains("requests of this host: 1 failed in their own exchange, 2 purged "
                                 "after another was dropped"))
        << run.out.toStdString();
}

TEST_F(OneShotFate, JsonGivesTheCodeOfTheFailedOne)
{
    const ToolRun run =
        runHost({"--quiet", "read", "--json", "--config", config, "0:47E", "7:0", "8:0"});
    expectOneExchangeSilenced();
    ASSERT_TRUE(run.finished);
    const QJsonArray reads = run.json().value("reads").toArray();
    ASSERT_EQ(reads.size(), 3) << run.out.toStdString();
    const QJsonObject failed = reads.at(0).toObject();
    EXPECT_EQ(failed.value("status").toString(), "failed");
    EXPECT_EQ(failed.value("code").toInt(), 44);
    EXPECT_EQ(failed.value("codeMeaning").toString(), "nothing received");
    for (int i = 1; i < 3; ++i) {
        const QJsonObject r = reads.at(i).toObject();
        EXPECT_EQ(r.value("status").toString(), "purged") << i;
        EXPECT_FALSE(r.contains("code")) << i;
        EXPECT_TRUE(r.value("values").isNull()) << i;
    }
    const QJsonObject requests = run.json().value("stats").toObject().value("requests").toObject();
    EXPECT_EQ(requests.value("reads").toObject(), (QJsonObject{{"failed", 1}, {"purged", 2}}));
    // Every callback fitted what the host saw of the exchange.
    EXPECT_EQ(requests.value("mirrorMismatches").toInt(), 0);
}

} // namespace
