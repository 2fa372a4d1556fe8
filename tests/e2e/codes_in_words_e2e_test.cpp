// The summaries give every result code with its meaning: the text beside
// the number, JSON a codeMeanings object beside codes.
#include "tool_process.h"
#include "unanswered_first_frame.h"

#include <QtCore/QRegularExpression>

#include <gtest/gtest.h>

using namespace e2e;

namespace
{

// Provokes failed exchanges at the start of a host run and checks that the summary explains each
// result code in words. The fixture starts one variable, a single word at 7:0, before each test
// and stops its peer afterwards; one test reads the text summary, the other the JSON.
class CodesInWords : public UnansweredFirstFrame
{
  protected:
    void SetUp() override { start({{"w", 7, "0", 1}}); }
    void TearDown() override { EXPECT_GE(stopUnanswered(), 3); }
};

TEST_F(CodesInWords, TheTextSummaryNamesEachCode)
{
    const ToolRun run = runHost({"--quiet", "read", "--config", config, "7:0"});
    ASSERT_TRUE(run.finished);
    // The second code's number stays open as \d+, while its wording and both counts are fixed.
    const QRegularExpression codes(
        "codes 0 \\(reply failed, frame sent again\\) x2, (\\d+) \\(nothing received\\) x1\\n");
    EXPECT_TRUE(codes.match(run.out).hasMatch()) << run.out.toStdString();
}

TEST_F(CodesInWords, JsonHasAMeaningForEveryCode)
{
    const ToolRun run =
        runHost({"--quiet", "poll", "--config", config, "--json", "--duration", "0.5"});
    ASSERT_TRUE(run.finished);
    const QJsonObject stats = run.json().value("stats").toObject();
    const QJsonObject codes = stats.value("codes").toObject();
    const QJsonObject meanings = stats.value("codeMeanings").toObject();
    ASSERT_GE(codes.size(), 2) << run.out.toStdString();
    // QJsonObject returns its keys sorted, so equal lists mean no code lacks a meaning and no
    // meaning lacks its code.
    EXPECT_EQ(meanings.keys(), codes.keys());
    EXPECT_EQ(meanings.value("0").toString(), "reply failed, frame sent again");
    for (const QString &code : meanings.keys())
        EXPECT_NE(meanings.value(code).toString(), "unknown result code") << code.toStdString();
}

} // namespace
