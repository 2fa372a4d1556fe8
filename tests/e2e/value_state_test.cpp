// The states of polled values as the tracker's reports move them: a lost
// port makes a fresh value stale at once and a good reply after it makes
// it fresh again; a failing station is remembered after it recovered.
#include "value_state.h"

#include <QtCore/QThread>

#include <gtest/gtest.h>

namespace
{

FinishedRequest cyclicRead(int result)
{
    FinishedRequest r;
    r.ownerKind = 0;
    r.ownerId = -1;
    r.rwFlag = 0;
    r.range = {1, 7, 0, 1};
    r.result = result;
    return r;
}

class ValueStates : public ::testing::Test
{
  protected:
    void SetUp() override { tracker.setCyclicEntries(1); }
    VariableState state() const
    {
        VariableSpan span;
        span.name = "w";
        span.area = 7;
        span.first = 0;
        span.units = 1;
        return variableStates(tracker, {span}, 600000).at(0);
    }
    // Lets the tracker's millisecond clock move on.
    static void later() { QThread::msleep(3); }

    RequestTracker tracker;
};

TEST_F(ValueStates, ALostPortMakesAFreshValueStaleUntilTheNextGoodReply)
{
    tracker.onFinished(cyclicRead(1), false);
    EXPECT_EQ(state().state, ValueState::Fresh);
    later();
    tracker.onPortLost();
    const VariableState lost = state();
    EXPECT_EQ(lost.state, ValueState::Stale);
    EXPECT_EQ(lost.reason(), "port lost");
    EXPECT_EQ(lost.text(), "stale: port lost");
    EXPECT_EQ(lost.toJson().value("reason").toString(), "port lost");
    later();
    tracker.onFinished(cyclicRead(1), false);
    const VariableState back = state();
    EXPECT_EQ(back.state, ValueState::Fresh);
    EXPECT_TRUE(back.toJson().value("reason").isNull());
}

TEST_F(ValueStates, AStationThatFailedIsRememberedAfterItRecovered)
{
    tracker.onFinished(cyclicRead(1), false);
    tracker.onFinished(cyclicRead(41), true);
    EXPECT_EQ(state().state, ValueState::Fresh) << "one drop alone is not failing";
    EXPECT_FALSE(state().stationFailedOnce);
    tracker.onFinished(cyclicRead(41), true);
    EXPECT_EQ(state().state, ValueState::Stale);
    EXPECT_EQ(state().reason(), "station failing");
    tracker.onFinished(cyclicRead(1), false);
    EXPECT_EQ(state().state, ValueState::Fresh);
    EXPECT_TRUE(state().stationFailedOnce);
}

} // namespace
