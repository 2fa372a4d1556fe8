// The one vocabulary of outcomes against the code that produces them: every
// result code DataCom can return is named, and names the failure it was
// made for, in the internal vocabulary and in TarvikResultText's words.
#include "core/exchange/outcomes.h"
#include "driver_fixture.h"
#include "tarvik_codes.h"

#include <cstring>

namespace
{

// Checks that result codes made by the driver can be read back by the outcomes functions. A test
// queues a head frame with a chosen owner kind, passes an outcome to GetDriverReturnValue, then
// gives the resulting code to isGood, failureOf and resultName. The frame has to be queued first,
// because the code depends on the owner kind as well as the outcome. Source words and callback
// status names are looked up directly, without a frame.
class outcomes_names : public DriverTest
{
  protected:
    // The head frame serves a request of ownerKind, which sets k.
    void headOfKind(int ownerKind)
    {
        // Emptying the queue first makes the new frame the head, even when a test calls this
        // repeatedly in a loop.
        setSendQueue({});
        Protocol head;
        head.var.ownerKind = ownerKind;
        queueFrame(head);
    }
};

TEST_F(outcomes_names, EveryCodeNamesTheFailureItWasMadeFor)
{
    const struct {
        int outcome;
        outcomes::Outcome failure;
        bool remote;
    } cases[] = {
        {outcomes::Rejected, outcomes::Rejected, false},
        {outcomes::NoReply, outcomes::NoReply, false},
        {outcomes::WrongLength, outcomes::WrongLength, false},
        {outcomes::RemoteOffset + outcomes::Rejected, outcomes::Rejected, true},
        {outcomes::RemoteOffset + outcomes::NoReply, outcomes::NoReply, true},
        {outcomes::RemoteOffset + outcomes::WrongLength, outcomes::WrongLength, true},
    };
    // Owner kinds 0..11 give k = 1..12; any other kind gives k = 1.
    for (const int ownerKind : {-1, 0, 5, 11, 12}) {
        headOfKind(ownerKind);
        for (const auto &c : cases) {
            const int code = GetDriverReturnValue(c.outcome);
            SCOPED_TRACE(testing::Message() << "outcome " << c.outcome << ", owner kind "
                                            << ownerKind << ", code " << code);
            EXPECT_FALSE(outcomes::isGood(code));
            EXPECT_EQ(outcomes::failureOf(code), c.failure);
            EXPECT_EQ(std::strstr(TarvikResultText(code), "another node") != nullptr, c.remote);
            EXPECT_STRNE(TarvikResultText(code), "unknown result code");
        }
    }
}

TEST_F(outcomes_names, GoodAndUnknownCodes)
{
    headOfKind(0);
    EXPECT_TRUE(outcomes::isGood(GetDriverReturnValue(outcomes::Good)));
    EXPECT_TRUE(outcomes::isGood(GetDriverReturnValue(outcomes::RemoteOffset)));
    EXPECT_STREQ(TarvikResultText(GetDriverReturnValue(outcomes::Good)), "good reply");
    EXPECT_EQ(outcomes::failureOf(outcomes::kGoodRemote), outcomes::Good);
    for (const int outcome : {-1, 8, 1000}) {
        const int code = GetDriverReturnValue(outcome);
        EXPECT_EQ(code, outcomes::kUnknownOutcome);
        EXPECT_STREQ(TarvikResultText(code), "unknown outcome");
    }
    // Just outside the failure ranges: no failure is named.
    for (const int code : {10, 23, 40, 53, 83, 110, 183})
        EXPECT_STREQ(TarvikResultText(code), "unknown result code") << code;
}

} // namespace
