// The multi-station read list merged per station (MergeStationReads), against
// one controller model per station on the line: with merging off the frames
// are those of the plain build byte for byte; with it on, a screen reads the
// same values and the same quality as without, in the per-station cells and
// in the single-station arrays, for a table of variable layouts.
#include "controller_model.h"
#include "core/instance/tarvik.h"
#include "driver_fixture.h"
#include "tarvik_diagnostics.h"
#include "tarvik_merge.h"
#include "tarvik_quality.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QSet>

#include <map>
#include <ostream>
#include <set>
#include <tuple>
#include <vector>

namespace
{

using Fault = FaultInjector::Fault;

struct Variable {
    int station;
    int area;
    int address; // bit or word
    int count;
};

struct Layout {
    const char *name;
    int blockSize;
    std::vector<Variable> variables;
    int mergedRequests; // requests of the merged multi-station list
};

std::ostream &operator<<(std::ostream &os, const Layout &l)
{
    return os << l.name;
}

// Areas 0 to 4 name a bit as its word in decimal and the bit in one hex digit.
QString addressText(int area, int address)
{
    if (area <= 4)
        return QString::number(address / 16) + QString::number(address % 16, 16).toUpper();
    return QString::number(address);
}

// Area 7 reaches words 0..63 in a link frame, area 8 words 0..127, area 0
// bits 0..767 (bytes 0xA0..0xFF), area 1 bits 0..1023 (bytes 0x80..0xFF).
const std::vector<Layout> &layouts()
{
    static const std::vector<Layout> all = {
        {"AdjacentWords", 32, {{1, 8, 0, 4}, {1, 8, 4, 4}, {1, 8, 8, 8}}, 1},
        {"OverlappingWords", 32, {{2, 8, 10, 6}, {2, 8, 12, 6}, {2, 8, 11, 2}, {2, 8, 10, 6}}, 1},
        {"GapInsideTheBlock", 32, {{1, 8, 0, 2}, {1, 8, 20, 2}, {1, 8, 60, 3}}, 2},
        {"GapBeyondTheBlock", 8, {{1, 8, 0, 2}, {1, 8, 20, 2}}, 2},
        {"ExactlyTheBlockThenOneMore", 8, {{3, 8, 0, 4}, {3, 8, 4, 4}, {3, 8, 8, 1}}, 2},
        {"AreasApart", 32, {{1, 8, 0, 2}, {1, 9, 1, 2}, {1, 7, 2, 2}, {1, 8, 2, 2}}, 3},
        {"BitsWithinBytes",
         4,
         {{1, 0, 3, 5}, {1, 0, 6, 4}, {1, 0, 9, 3}, {1, 0, 40, 1}, {1, 0, 48, 8}},
         2},
        {"BitsOnByteEdges", 2, {{4, 1, 0, 8}, {4, 1, 16, 8}, {4, 1, 21, 30}, {4, 2, 7, 1}}, 5},
        {"StationsInterleaved",
         32,
         {{1, 8, 0, 2}, {2, 8, 0, 2}, {1, 8, 2, 2}, {2, 8, 4, 2}, {3, 8, 0, 1}, {1, 8, 0, 2}},
         3},
        {"LongVariableCutIntoBlocks", 32, {{5, 8, 0, 70}, {5, 8, 64, 3}, {6, 8, 0, 70}}, 6},
        {"WordsAndBitsOfOneStation",
         16,
         {{7, 8, 100, 4}, {7, 0, 5, 20}, {7, 8, 110, 6}, {7, 0, 100, 3}, {7, 6, 0, 16}},
         3},
    };
    return all;
}

// The line: one controller model per station, each with a memory of its own,
// so a value stored into another station's cells would read wrong.
class StationLine
{
  public:
    ControllerModel &plc(int station)
    {
        auto it = plcs_.find(station);
        if (it == plcs_.end()) {
            it = plcs_.emplace(station, ControllerModel()).first;
            for (int a = 0; a < ControllerModel::memorySize; ++a)
                it->second.setByte(a, quint8(a * 37 + 11 + station * 101));
        }
        return it->second;
    }

    // The frame's controller answers, or (single-station operation) the
    // settings record's station.
    QByteArray answer(const Protocol &p, int station)
    {
        frames_.append(p.frame.left(p.sendLen));
        return plc(station).answer(p.frame.left(p.sendLen));
    }

    const QByteArray &frames() const { return frames_; }
    void forgetFrames() { frames_.clear(); }

  private:
    std::map<int, ControllerModel> plcs_;
    QByteArray frames_;
};

class MergedTest : public DriverTest
{
  protected:
    void SetUp() override
    {
        DriverTest::SetUp();
        info.localNode = 1;
        info.retryLimit = 1;
        info.stationNo = 1;
    }

    void TearDown() override
    {
        qDeleteAll(items_);
        items_.clear();
        DriverTest::TearDown();
    }

    int build(const std::vector<Variable> &variables)
    {
        qDeleteAll(items_);
        items_.clear();
        for (const Variable &v : variables) {
            auto *item = new VAR_ITEM{};
            item->areaType = quint8(v.area);
            item->station = quint8(v.station);
            item->addrText = addressText(v.area, v.address);
            item->label = QStringLiteral("v%1").arg(items_.size());
            item->count = v.count;
            items_.append(item);
        }
        return ReCreatReadVarList(&items_);
    }

    // One whole exchange, answered by the controller of the request's
    // station; false when there was nothing to send.
    bool exchange()
    {
        Protocol *p = ComCommunication();
        if (!p)
            return false;
        for (;;) {
            const int station = info.multiStation ? p->var.station : info.stationNo;
            QByteArray reply = line.answer(*p, station);
            DataCom(&reply, reply.size());
            if (PLC_driver.sendQueue.isEmpty())
                return true;
            p = ComCommunication();
        }
    }

    // Turns of the read list: its size in exchanges per turn.
    int run(int turns)
    {
        int exchanges = 0;
        const int n = turns * PLC_driver.readList.size();
        while (exchanges < n && exchange())
            ++exchanges;
        return exchanges;
    }

    // What a screen reads of a variable: GetRegisterData, and
    // GetRegisterDataQuality's values and record without the ages (the
    // clock moves between runs).
    struct Seen {
        QByteArray values;
        QByteArray valuesWithQuality;
        quint32 state = 0;
        quint32 states = 0;
        quint32 units = 0;
        quint32 failures = 0;

        bool operator==(const Seen &o) const
        {
            return std::tie(values, valuesWithQuality, state, states, units, failures) ==
                   std::tie(o.values, o.valuesWithQuality, o.state, o.states, o.units, o.failures);
        }
    };

    Seen seen(const Variable &v)
    {
        Seen s;
        QString text = addressText(v.area, v.address);
        RANGE_QUALITY q{};
        q.size = sizeof q;
        EXPECT_EQ(
            GetRegisterDataQuality(v.area, text, v.station, &s.valuesWithQuality, v.count, &q),
            int(sizeof q));
        EXPECT_EQ(GetRegisterData(nullptr, v.area, text, v.station, &s.values, v.count), 1);
        s.state = q.state;
        s.states = q.states;
        s.units = q.units;
        s.failures = q.failures;
        return s;
    }

    // The variable's values as its controller holds them.
    QByteArray controller(const Variable &v)
    {
        const int station = info.multiStation ? v.station : info.stationNo;
        QByteArray out;
        if (v.area <= 6) {
            for (int b : line.plc(station).bits(v.area, v.address, v.count))
                out.append(char(b));
        } else {
            for (int w : line.plc(station).words(v.area, v.address, v.count)) {
                out.append(char(w & 0xFF));
                out.append(char(w >> 8));
            }
        }
        return out;
    }

    // The keys of the per-station cells that exist.
    std::set<std::tuple<int, int, int>> cells() const
    {
        std::set<std::tuple<int, int, int>> keys;
        for (const EXTENDVAR &c : PLC_driver.extendList)
            keys.insert(std::make_tuple(c.station, c.areaType, c.address));
        return keys;
    }

    StationLine line;

  private:
    QList<VAR_ITEM *> items_;
};

QByteArray digest(const QByteArray &frames)
{
    return QCryptographicHash::hash(frames, QCryptographicHash::Sha1).toHex();
}

// With merging off, every frame of two turns of the read list is the one
// the plain build sends, in link and relay frames, multi- and single-station:
// digests of the frames the library sent before merging existed.
struct Golden {
    const char *layout;
    int relay;
    int multi;
    const char *sha1;
};

std::ostream &operator<<(std::ostream &os, const Golden &g)
{
    return os << g.layout << (g.relay ? " relay" : " link")
              << (g.multi ? " multi-station" : " single-station");
}

const Golden kGolden[] = {
#include "exchange_merged_golden.inc"
};

class MergingOff : public MergedTest, public ::testing::WithParamInterface<Golden>
{
};

TEST_P(MergingOff, FramesAreThoseOfThePlainBuild)
{
    const Golden &g = GetParam();
    const Layout *layout = nullptr;
    for (const Layout &l : layouts())
        if (QByteArray(l.name) == g.layout)
            layout = &l;
    ASSERT_NE(layout, nullptr);
    info.relayMode = g.relay;
    info.multiStation = g.multi;
    info.blockSize = layout->blockSize;
    // Off from the start, and off again after being on: the same frames.
    for (int round = 0; round < 2; ++round) {
        resetDriver();
        line.forgetFrames();
        if (round == 1) {
            EXPECT_EQ(MergeStationReads(1), 0);
            EXPECT_EQ(MergeStationReads(0), 1);
        }
        EXPECT_EQ(MergeStationReads(-1), 0);
        build(layout->variables);
        run(2);
        EXPECT_EQ(digest(line.frames()), QByteArray(g.sha1)) << "round " << round;
    }
}

INSTANTIATE_TEST_SUITE_P(Layouts, MergingOff, ::testing::ValuesIn(kGolden),
                         [](const ::testing::TestParamInfo<Golden> &info) {
                             return std::string(info.param.layout) +
                                    (info.param.relay ? "_Relay" : "_Link") +
                                    (info.param.multi ? "_MultiStation" : "_SingleStation");
                         });

// Modes of a run: per-station cells (multi-station) or the single-station
// arrays, link or relay frames.
using SameValuesCase = std::tuple<Layout, int, int>;

class SameValues : public MergedTest, public ::testing::WithParamInterface<SameValuesCase>
{
};

TEST_P(SameValues, AScreenReadsTheSameValuesAndQualityMergedOrNot)
{
    const Layout &layout = std::get<0>(GetParam());
    info.multiStation = std::get<1>(GetParam());
    info.relayMode = std::get<2>(GetParam());
    info.blockSize = layout.blockSize;

    const int plainSize = build(layout.variables);
    run(2);
    std::vector<Seen> plain;
    for (const Variable &v : layout.variables)
        plain.push_back(seen(v));
    const auto plainCells = cells();

    resetDriver();
    EXPECT_EQ(MergeStationReads(1), 0);
    const int mergedSize = build(layout.variables);
    if (info.multiStation) {
        EXPECT_EQ(mergedSize, layout.mergedRequests);
        EXPECT_LE(mergedSize, plainSize);
    } else {
        EXPECT_EQ(mergedSize, plainSize) << "the single-station build is the same";
    }
    run(2);
    for (size_t i = 0; i < layout.variables.size(); ++i) {
        const Variable &v = layout.variables[i];
        const Seen merged = seen(v);
        EXPECT_TRUE(merged == plain[i]) << "variable " << i;
        EXPECT_EQ(toHex(merged.values), toHex(controller(v))) << "variable " << i;
        EXPECT_EQ(merged.state, TARVIK_QUALITY_GOOD) << "variable " << i;
    }
    // The gaps read in passing leave no cell: the merged replies stored
    // what the plain ones stored, and nothing else.
    EXPECT_TRUE(cells() == plainCells);
}

INSTANTIATE_TEST_SUITE_P(Layouts, SameValues,
                         ::testing::Combine(::testing::ValuesIn(layouts()), ::testing::Values(1, 0),
                                            ::testing::Values(0, 1)),
                         [](const ::testing::TestParamInfo<SameValuesCase> &info) {
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) ? "_StationCells"
                                                             : "_SingleStationArrays") +
                                    (std::get<2>(info.param) ? "_Relay" : "_Link");
                         });

// A request that straddles the end of what a link frame reaches is refused
// by the controller: merged, it must not take the good variable before it
// along. Area 7 is reached up to word 63.
TEST_F(MergedTest, AVariableWithinTheLinkReachIsNotMergedWithOnesBeyondIt)
{
    info.multiStation = 1;
    const std::vector<Variable> vars = {{1, 7, 60, 2}, {1, 7, 62, 4}, {1, 7, 70, 2}};
    build(vars);
    exchange();
    const Seen plain = seen(vars[0]);
    run(1);
    EXPECT_GT(line.plc(1).frames(ControllerModel::Frame::Invalid), 0)
        << "the straddling read was sent and refused";

    resetDriver();
    line = StationLine();
    MergeStationReads(1);
    EXPECT_EQ(build(vars), 2) << "60/2 alone; 62/4 and 70/2 beyond the reach merged";
    exchange();
    const Seen merged = seen(vars[0]);
    EXPECT_TRUE(merged == plain);
    EXPECT_EQ(merged.state, TARVIK_QUALITY_GOOD);
    EXPECT_EQ(toHex(merged.values), toHex(controller(vars[0])));
    run(1);
    EXPECT_GT(line.plc(1).frames(ControllerModel::Frame::Invalid), 0);
}

// cycleDone and the count of requests without a frame follow the merged
// list: cycleDone after one more good exchange than the list has requests,
// and the unbuildable request (area 7 beyond word 63 has no link frame)
// counted once each time the scheduler meets it, one merged request for
// the two blocks it was made of.
TEST_F(MergedTest, CycleDoneAndTheUnbuildableCountFollowTheMergedList)
{
    info.multiStation = 1;
    MergeStationReads(1);
    ASSERT_EQ(build({{1, 8, 0, 2}, {1, 7, 70, 1}, {1, 8, 2, 2}, {1, 7, 72, 1}}), 2);
    ResetLinkStats();
    for (int served = 1; served <= 3; ++served) {
        ASSERT_TRUE(exchange());
        EXPECT_EQ(info.cycleDone, served == 3 ? 1 : 0) << "after " << served << " exchanges";
        LINK_STATS stats{};
        stats.size = sizeof stats;
        ASSERT_GT(GetLinkStats(1, &stats), 0);
        EXPECT_EQ(stats.unbuildable, quint32(served));
        EXPECT_EQ(stats.goodExchanges, quint32(served));
    }
}

// A merged read that is dropped leaves its variables as a dropped read of
// one of them leaves them: its station's values uncertain, the other
// station's good; the next good turn makes them good again.
class DroppedRead : public MergedTest, public ::testing::WithParamInterface<int>
{
  protected:
    const std::vector<Variable> vars = {{1, 8, 0, 2}, {1, 8, 10, 2}, {2, 8, 0, 2}};

    std::vector<Seen> afterDrop(bool merge, int *injected)
    {
        resetDriver();
        line = StationLine();
        info.multiStation = 1;
        info.relayMode = GetParam();
        MergeStationReads(merge ? 1 : 0);
        build(vars);
        run(1);
        // The next exchange is station 1's first: every reply to it is lost.
        line.plc(1).faults().forceNext(Fault::NoReply, info.retryLimit + 1);
        exchange();
        *injected = line.plc(1).faults().injected(Fault::NoReply);
        std::vector<Seen> out;
        for (const Variable &v : vars)
            out.push_back(seen(v));
        run(1);
        for (const Variable &v : vars)
            out.push_back(seen(v));
        return out;
    }
};

TEST_P(DroppedRead, MarksTheMergedVariablesAsAPlainDropDoes)
{
    info.retryLimit = 1;
    int plainInjected = 0;
    int mergedInjected = 0;
    const std::vector<Seen> plain = afterDrop(false, &plainInjected);
    const std::vector<Seen> merged = afterDrop(true, &mergedInjected);
    EXPECT_EQ(plainInjected, 2);
    EXPECT_EQ(mergedInjected, 2);
    ASSERT_EQ(merged.size(), plain.size());
    for (size_t i = 0; i < plain.size(); ++i)
        EXPECT_TRUE(merged[i] == plain[i]) << "read " << i;
    EXPECT_EQ(merged[0].state, TARVIK_QUALITY_UNCERTAIN);
    EXPECT_EQ(merged[1].state, TARVIK_QUALITY_UNCERTAIN);
    EXPECT_EQ(merged[1].failures, 1u);
    EXPECT_EQ(merged[2].state, TARVIK_QUALITY_GOOD);
    for (size_t i = 3; i < merged.size(); ++i)
        EXPECT_EQ(merged[i].state, TARVIK_QUALITY_GOOD) << "read " << i;
}

INSTANTIATE_TEST_SUITE_P(LinkAndRelay, DroppedRead, ::testing::Values(0, 1));

} // namespace
