// The states of polled values from the driver's quality records: each
// driver state in the host's words, the maximum age and a lost port on top;
// and what the watch remembers of a run (a station that failed after the
// value was read, the longest time without a good reply) over a scripted
// driver.
#include "value_state.h"

#include <QtCore/QJsonArray>

#include <gtest/gtest.h>

namespace
{

// Makes the record of a single unit, so its oldest and newest age are the same. The state is the
// one verdict for the range and states is the mask of everything found in it; they are passed
// apart because they can differ, as in partlyStored, where the verdict is unread while the mask
// also holds good.
RANGE_QUALITY record(quint32 state, quint32 states, quint32 oldestAgeMs)
{
    RANGE_QUALITY q{};
    q.size = sizeof q;
    q.state = state;
    q.states = states;
    q.units = 1;
    q.oldestAgeMs = oldestAgeMs;
    q.newestAgeMs = oldestAgeMs;
    return q;
}

// Turns a state number into its place in the states mask, so that several states can be joined
// with |. The number is a shift count and has to stay below 32.
constexpr quint32 bit(quint32 state)
{
    return 1u << state;
}

// One row of the table: the three inputs of stateOf, then what has to come out of it as state
// name, as text and as the list of states in the JSON.
struct StateCase {
    const char *name;
    RANGE_QUALITY quality;
    // Counted back from now, like the ages in the record, so the smaller number is the later
    // event: a loss 100 ms ago came after a read 200 ms ago. A value of -1 stands for no loss.
    qint64 portLossAgoMs;
    // The limit itself still passes: with 5000 an age of 5000 is fresh and 5001 is stale. With
    // noMaxAge even 900000 stays fresh, but a failed station or a lost port still makes the value
    // stale.
    int maxAgeMs;
    const char *state;
    const char *text;
    // Compared as a list, so the order counts: good stands first and unread last, whatever order
    // the bits were joined in.
    QStringList states;
};

// CTest names the test by this: what the case is, not its bytes.
void PrintTo(const StateCase &c, std::ostream *os)
{
    *os << c.name;
}

class StateOfQuality : public ::testing::TestWithParam<StateCase>
{
};

// Checks one row through each form of the result, the enum's name, the text and the JSON, so that
// they can't drift apart. No driver is needed, as stateOf works from its arguments alone.
TEST_P(StateOfQuality, NamesTheValueAsTheHostShowsIt)
{
    const StateCase &c = GetParam();
    const VariableState s = stateOf(c.quality, c.portLossAgoMs, c.maxAgeMs);
    EXPECT_STREQ(stateName(s.state), c.state);
    EXPECT_EQ(s.text(), QLatin1String(c.text));
    const QJsonObject json = s.toJson();
    EXPECT_EQ(json.value("state").toString(), QLatin1String(c.state));
    // An age is expected only when the record has one and its verdict is not unread. In
    // partlyStored some of the range is good, yet the JSON age has to be null.
    const bool stored =
        c.quality.oldestAgeMs != TARVIK_QUALITY_NO_AGE && c.quality.state != TARVIK_QUALITY_UNREAD;
    if (stored)
        EXPECT_EQ(json.value("ageMs").toInt(), int(c.quality.oldestAgeMs));
    else
        EXPECT_TRUE(json.value("ageMs").isNull());
    // Only a stale value carries a reason. In writeDroppedAndPortLost the port is lost too, but
    // the lost write decides the state and the reason has to be null.
    if (s.state == ValueState::Stale)
        EXPECT_EQ(json.value("reason").toString(), s.reason());
    else
        EXPECT_TRUE(json.value("reason").isNull());
    QStringList names;
    for (const QJsonValue &v : json.value("states").toArray())
        names << v.toString();
    EXPECT_EQ(names, c.states);
}

const quint32 good = bit(TARVIK_QUALITY_GOOD);
const quint32 unread = bit(TARVIK_QUALITY_UNREAD);
const quint32 uncertain = bit(TARVIK_QUALITY_UNCERTAIN);
const quint32 unconfirmed = bit(TARVIK_QUALITY_UNCONFIRMED);
const quint32 lost = bit(TARVIK_QUALITY_LOST_WRITE);
// Marks a record without any age. It must not be taken for a number of milliseconds, so the JSON
// gives null for it.
constexpr quint32 noAge = TARVIK_QUALITY_NO_AGE;

// The rows also fix which finding wins when several apply: a lost write comes before a lost port,
// and a lost port before a failed station. The last argument names each test after its row, so the
// row names have to be unique and made of letters and digits only.
INSTANTIATE_TEST_SUITE_P(
    Host, StateOfQuality,
    ::testing::Values(StateCase{"neverStored",
                                record(TARVIK_QUALITY_UNREAD, unread, noAge),
                                -1,
                                5000,
                                "unread",
                                "unread",
                                {"unread"}},
                      StateCase{"writtenButNeverRead",
                                record(TARVIK_QUALITY_UNREAD, unconfirmed | unread, noAge),
                                -1,
                                5000,
                                "unread",
                                "unread, unconfirmed write",
                                {"unconfirmed write", "unread"}},
                      StateCase{"lostWriteNeverRead",
                                record(TARVIK_QUALITY_UNREAD, lost | unread, noAge),
                                -1,
                                5000,
                                "unread",
                                "unread, write lost",
                                {"write lost", "unread"}},
                      StateCase{"partlyStored",
                                record(TARVIK_QUALITY_UNREAD, good | unread, noAge),
                                -1,
                                5000,
                                "unread",
                                "unread",
                                {"good", "unread"}},
                      StateCase{"goodAndYoung",
                                record(TARVIK_QUALITY_GOOD, good, 100),
                                -1,
                                5000,
                                "fresh",
                                "fresh",
                                {"good"}},
                      StateCase{"goodAtTheMaximumAge",
                                record(TARVIK_QUALITY_GOOD, good, 5000),
                                -1,
                                5000,
                                "fresh",
                                "fresh",
                                {"good"}},
                      StateCase{"goodButOlder",
                                record(TARVIK_QUALITY_GOOD, good, 5001),
                                -1,
                                5000,
                                "stale",
                                "stale",
                                {"good"}},
                      StateCase{"goodAndOldWithoutAMaximumAge",
                                record(TARVIK_QUALITY_GOOD, good, 900000),
                                -1,
                                noMaxAge,
                                "fresh",
                                "fresh",
                                {"good"}},
                      StateCase{"readBeforeADrop",
                                record(TARVIK_QUALITY_UNCERTAIN, good | uncertain, 100),
                                -1,
                                5000,
                                "stale",
                                "stale: station failed",
                                {"good", "station failed"}},
                      StateCase{"readBeforeADropWithoutAMaximumAge",
                                record(TARVIK_QUALITY_UNCERTAIN, good | uncertain, 100),
                                -1,
                                noMaxAge,
                                "stale",
                                "stale: station failed",
                                {"good", "station failed"}},
                      StateCase{"portLostAfterTheRead",
                                record(TARVIK_QUALITY_GOOD, good, 200),
                                100,
                                5000,
                                "stale",
                                "stale: port lost",
                                {"good"}},
                      StateCase{"portLostInTheMillisecondOfTheRead",
                                record(TARVIK_QUALITY_GOOD, good, 200),
                                200,
                                5000,
                                "stale",
                                "stale: port lost",
                                {"good"}},
                      // The host's clock and the driver's round apart.
                      StateCase{"portLostJustAfterTheReadByTheOtherClock",
                                record(TARVIK_QUALITY_GOOD, good, 200),
                                202,
                                5000,
                                "stale",
                                "stale: port lost",
                                {"good"}},
                      StateCase{"portLostBeforeTheRead",
                                record(TARVIK_QUALITY_GOOD, good, 200),
                                300,
                                5000,
                                "fresh",
                                "fresh",
                                {"good"}},
                      StateCase{"portLostAndStationFailed",
                                record(TARVIK_QUALITY_UNCERTAIN, good | uncertain, 200),
                                100,
                                5000,
                                "stale",
                                "stale: port lost",
                                {"good", "station failed"}},
                      StateCase{"writtenNotConfirmed",
                                record(TARVIK_QUALITY_UNCONFIRMED, good | unconfirmed, 50),
                                -1,
                                5000,
                                "unconfirmed write",
                                "unconfirmed write",
                                {"good", "unconfirmed write"}},
                      StateCase{"writeDropped",
                                record(TARVIK_QUALITY_LOST_WRITE, lost, 50),
                                -1,
                                5000,
                                "write lost",
                                "write lost",
                                {"write lost"}},
                      StateCase{"writeDroppedAndPortLost",
                                record(TARVIK_QUALITY_LOST_WRITE, lost, 200),
                                100,
                                5000,
                                "write lost",
                                "write lost",
                                {"write lost"}}),
    [](const ::testing::TestParamInfo<StateCase> &info) { return std::string(info.param.name); });

// A driver whose quality calls answer what the test says.
struct Script {
    RANGE_QUALITY quality{};
    // What both scripted calls return. Above 0 it also lets them hand out the record and the
    // values; a test sets it to 0 to play a driver that refuses the range.
    int filled = sizeof(RANGE_QUALITY);
    QByteArray values;
};
// Shared by the two free functions below, which have no object to keep it in. SetUp puts it back
// to its defaults, so nothing a test scripts reaches the next one.
Script script;

// Answers with the scripted record whatever range is asked for. On a refusal *q is left as it was,
// so the caller has only the return value to go by.
int scriptedQuality(int, QString &, int, int, RANGE_QUALITY *q)
{
    if (script.filled > 0)
        *q = script.quality;
    return script.filled;
}

int scriptedDataQuality(int, QString &, int, QByteArray *values, int, RANGE_QUALITY *q)
{
    if (script.filled > 0)
        *values = script.values;
    QString unused;
    // Goes through the plain quality call, so both entry points give the same record and the same
    // return value for one script.
    return scriptedQuality(0, unused, 0, 0, q);
}

// Runs a ValueWatch on made-up times: a test scripts the driver's answer, then calls watch.look or
// at with the current time in milliseconds. Ages count back from that time, so an age of 5 at 100
// means a reply stored at 95.
class ValueWatchOverAScriptedDriver : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        script = Script();
        api.GetRegisterQuality = &scriptedQuality;
        api.GetRegisterDataQuality = &scriptedDataQuality;
    }
    // The driver says of the word: state, stored this long ago.
    void driverSays(quint32 state, quint32 ageMs)
    {
        quint32 states = bit(state);
        // An uncertain word was read before its station failed, so good is set beside it. A
        // failure without any earlier read needs a record of its own, with unread in place of
        // good.
        if (state == TARVIK_QUALITY_UNCERTAIN)
            states |= good;
        script.quality = record(state, states, ageMs);
    }
    // Asks the watch for its only variable. The maximum age of 600000 ms is far above the ages
    // scripted here, so no value turns stale by age and the tests see just the port and the
    // station at work.
    VariableState at(qint64 nowMs, qint64 portLossAgoMs = -1, QList<int> *values = nullptr)
    {
        QList<QList<int>> all;
        // The watch has to add an entry to all even for a variable without values, or all.at(0)
        // below would have nothing to return.
        const VariableState s = watch.states(nowMs, portLossAgoMs, 600000, &all).at(0);
        if (values)
            *values = all.at(0);
        return s;
    }

    DriverApi api;
    // Built from api, which therefore has to be declared before it: members are initialised in the
    // order of their declaration.
    ValueWatch watch{api, {{"w", 7, 1, "0", 1}}};
};

TEST_F(ValueWatchOverAScriptedDriver, ALostPortMakesAFreshValueStaleUntilTheNextGoodReply)
{
    driverSays(TARVIK_QUALITY_GOOD, 5);
    EXPECT_EQ(at(100).state, ValueState::Fresh);
    // Lost 10 ms ago, after the reply of 5 + 20 ms ago.
    driverSays(TARVIK_QUALITY_GOOD, 25);
    // The loss was at 120 - 10 = 110 and the reply at 120 - 25 = 95, the same reply that was fresh
    // at 100.
    const VariableState lost = at(120, 10);
    EXPECT_EQ(lost.state, ValueState::Stale);
    EXPECT_EQ(lost.reason(), "port lost");
    // A good reply 2 ms ago, after the port came back.
    driverSays(TARVIK_QUALITY_GOOD, 2);
    // Still the same loss, 300 - 190 = 110, but the reply is now from 298. The loss stays in the
    // arguments; the newer reply alone makes the value fresh.
    const VariableState back = at(300, 190);
    EXPECT_EQ(back.state, ValueState::Fresh);
    EXPECT_TRUE(back.toJson().value("reason").isNull());
}

TEST_F(ValueWatchOverAScriptedDriver, AStationThatFailedIsRememberedAfterItRecovered)
{
    driverSays(TARVIK_QUALITY_GOOD, 1);
    watch.look(10);
    EXPECT_FALSE(at(11).stationFailedOnce);
    // One dropped exchange is enough: the value is no longer known to be
    // the controller's.
    driverSays(TARVIK_QUALITY_UNCERTAIN, 5);
    // The only look that meets the failure. By the next one the driver reports good again, so the
    // watch has to keep what it saw here.
    watch.look(15);
    driverSays(TARVIK_QUALITY_GOOD, 1);
    watch.look(17);
    const VariableState now = at(18);
    EXPECT_EQ(now.state, ValueState::Fresh);
    EXPECT_TRUE(now.stationFailedOnce);
}

TEST_F(ValueWatchOverAScriptedDriver, ADropBeforeTheFirstReadIsNoStationFailureOfTheValue)
{
    // The station did fail, but the mask has unread and no good: there was no value yet that the
    // failure could put in doubt.
    script.quality = record(TARVIK_QUALITY_UNREAD, unread | uncertain, noAge);
    watch.look(10);
    driverSays(TARVIK_QUALITY_GOOD, 1);
    watch.look(30);
    EXPECT_FALSE(at(31).stationFailedOnce);
}

TEST_F(ValueWatchOverAScriptedDriver, CountsTheLongestTimeWithoutAGoodReplyFromTheStart)
{
    script.quality = record(TARVIK_QUALITY_UNREAD, unread, noAge);
    watch.look(100);
    // No reply has come by 100, so the whole time from 0 is the gap.
    EXPECT_EQ(at(100).longestWithoutGoodMs, 100) << "the time before the first reply counts";
    driverSays(TARVIK_QUALITY_GOOD, 10); // stored at 140
    watch.look(150);
    driverSays(TARVIK_QUALITY_GOOD, 5); // stored again at 1145
    watch.look(1150);
    driverSays(TARVIK_QUALITY_GOOD, 55);
    // The gap ends at the look that first saw the newer reply, not when that reply was stored:
    // 1150 - 140 = 1010, where 1145 would give 1005. The record of age 55 is the known reply of
    // 1145 again and starts no new gap.
    EXPECT_EQ(at(1200).longestWithoutGoodMs, 1010) << "from 140 to 1150";
    driverSays(TARVIK_QUALITY_GOOD, 2000); // nothing since 1145: the open gap counts
    // The reply is still that of 1145, so the open gap is 3145 - 1145 = 2000 and passes the 1010
    // kept so far.
    EXPECT_EQ(at(3145).longestWithoutGoodMs, 2000);
}

TEST_F(ValueWatchOverAScriptedDriver, GivesValuesOnlyForWhatWasRead)
{
    // The low byte comes first, so these two bytes are the word 0x1234. They are in the script
    // from the start, which shows that an unread state alone holds them back.
    script.values = QByteArray("\x34\x12", 2);
    script.quality = record(TARVIK_QUALITY_UNREAD, unread, noAge);
    QList<int> values;
    EXPECT_EQ(at(1, -1, &values).state, ValueState::Unread);
    EXPECT_TRUE(values.isEmpty());
    driverSays(TARVIK_QUALITY_UNCERTAIN, 3);
    // A stale value keeps its number: the last good reading is still given, with the state to say
    // that it is old.
    EXPECT_EQ(at(2, -1, &values).state, ValueState::Stale);
    EXPECT_EQ(values, QList<int>{0x1234});
    // A range the driver refuses holds nothing to show.
    script.filled = 0;
    // The script's record still says uncertain, but a refused call doesn't hand it out. The list
    // filled by the call before has to come back empty, so no earlier number stays on show.
    EXPECT_EQ(at(3, -1, &values).state, ValueState::Unread);
    EXPECT_TRUE(values.isEmpty());
}

} // namespace
