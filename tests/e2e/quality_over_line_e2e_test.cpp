// The library itself driven over a serial line to tarvik-sim, which leaves
// some frames unanswered and answers others late, by its seeded faults. The
// test is the host: its own exchange loop (ComCommunication, the frame out,
// the reply back within a timeout, DataCom; after a failed reply the line
// settles, so a late reply is discarded), and its own account of every read
// block: the last step whose reply DataCom judged good for that very block,
// and the last dropped exchange of each station. After every step the
// quality of each block, of a part of it and of the span across blocks must
// agree: a range is GOOD only when every unit of it was stored by a good
// reply after its station's last drop, and UNREAD exactly while some unit
// was never stored. The controller's memory never changes, so every GOOD
// value is also its memory.
#include "e2e_config.h"
#include "serial_exchange.h"
#include "tool_process.h"

#include "tarvik.h"
#include "tarvik_quality.h"

#include <QtCore/QHash>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace e2e;

namespace
{

constexpr int kSteps = 150;
constexpr int kReplyTimeoutMs = 30;
constexpr int kSettleMs = 30;
// Late replies come inside the bound (reply timeout + settle time), so none
// is taken for another frame's reply.
constexpr int kDelayMs = 45;

// Blocks of different reply lengths, one frame each (block size 32).
struct Block {
    Variable var;
};

struct Case {
    const char *name;
    int multiStation;
    std::vector<Block> blocks;
};

// CTest names the test by this: what the case is, not its bytes.
void PrintTo(const Case &c, std::ostream *os)
{
    *os << c.name;
}

// The last events the test saw, numbered in order.
struct Account {
    int event = 0;
    QHash<int, int> storedAt;  // block index: event of its last good reply
    QHash<int, int> droppedAt; // station (0 in single-station mode): event of its last drop
    int drops = 0;
    int goodSeen = 0;
    int uncertainSeen = 0;
    int goodAfterDrop = 0;
};

class QualityOverLine : public ::testing::TestWithParam<Case>
{
  protected:
    void SetUp() override
    {
        const Case &c = GetParam();
        QString error;
        ASSERT_TRUE(sim.start({"--set", patternHex(), "--no-reply", "0.3:31", "--delay", "0.1:32",
                               "--delay-ms", QString::number(kDelayMs)},
                              &error))
            << error.toStdString();
        ASSERT_TRUE(line.open(sim.port(), 9600, &error)) << error.toStdString();

        info = COM_INFO{};
        info.blockSize = 32;
        info.stationNo = 1;
        info.retryLimit = 1; // two failed replies in a row drop an exchange
        info.multiStation = c.multiStation;
        info.localNode = 0;
        SetComInfo(&info);
        storage.resize(int(c.blocks.size()));
        QList<VAR_ITEM *> items;
        for (int i = 0; i < int(c.blocks.size()); ++i) {
            const Variable &v = c.blocks[std::size_t(i)].var;
            VAR_ITEM &item = storage[i];
            item.hostKind = 0;
            item.areaType = quint8(v.area);
            item.station = quint8(v.station);
            item.hostData = 0;
            item.addrText = QString::fromLatin1(v.address);
            item.label = QString::fromLatin1(v.name);
            item.count = v.count;
            items.append(&item);
        }
        ASSERT_EQ(ReCreatReadVarList(&items), int(c.blocks.size()));
    }

    void TearDown() override
    {
        QList<VAR_ITEM *> none;
        ReCreatReadVarList(&none);
        line.close();
        SetComInfo(nullptr);
    }

    int blockOf(const Protocol &frame) const
    {
        const Case &c = GetParam();
        for (int i = 0; i < int(c.blocks.size()); ++i) {
            const Variable &v = c.blocks[std::size_t(i)].var;
            if (frame.var.areaType == v.area &&
                frame.var.address == addressOf(v.area, QString::fromLatin1(v.address)) &&
                (info.multiStation == 0 || frame.var.station == v.station))
                return i;
        }
        return -1;
    }

    int stationKey(int station) const { return info.multiStation ? station : 0; }

    // One range's quality against the account: `blocks` the blocks whose
    // units it covers (-1 for units of none), `expected` the memory's values
    // of its units.
    void checkRange(const Account &a, int area, int address, int count, int station,
                    const std::vector<int> &blocks, const QList<int> &expected, int step,
                    Account &counts)
    {
        QString text = QString::number(address);
        if (area <= 4)
            text = QString::number(address / 16) + QString::number(address % 16, 16).toUpper();
        QByteArray values;
        RANGE_QUALITY q{};
        q.size = sizeof q;
        ASSERT_EQ(GetRegisterDataQuality(area, text, station, &values, count, &q), int(sizeof q));
        bool allStored = true;
        bool allGood = true;
        const int drop = a.droppedAt.value(stationKey(station), 0);
        for (int b : blocks) {
            // -1: units of no block, never read.
            const int at = b < 0 ? 0 : a.storedAt.value(b, 0);
            allStored = allStored && at != 0;
            allGood = allGood && at != 0 && at > drop;
        }
        const std::string where = "step " + std::to_string(step) + ", area " +
                                  std::to_string(area) + " from " + std::to_string(address) +
                                  " count " + std::to_string(count) + " station " +
                                  std::to_string(station) + ": state " + std::to_string(q.state);
        if (q.state == TARVIK_QUALITY_GOOD) {
            ++counts.goodSeen;
            EXPECT_TRUE(allGood) << where << ", yet some block of it was never stored by a good "
                                 << "reply or its station dropped an exchange since";
            QList<int> shown;
            for (int i = 0; i < count; ++i)
                shown.append(area <= 6
                                 ? values.at(i)
                                 : quint8(values.at(2 * i)) | quint8(values.at(2 * i + 1)) << 8);
            EXPECT_EQ(shown, expected) << where << ": GOOD values that are not the memory's";
            if (drop != 0)
                ++counts.goodAfterDrop;
        } else if (q.state == TARVIK_QUALITY_UNCERTAIN) {
            ++counts.uncertainSeen;
        }
        EXPECT_EQ(q.state == TARVIK_QUALITY_UNREAD, !allStored) << where;
        EXPECT_TRUE(q.state != TARVIK_QUALITY_UNCONFIRMED && q.state != TARVIK_QUALITY_LOST_WRITE)
            << where << ": nothing was written";
    }

    void checkAll(const Account &a, int step, Account &counts)
    {
        const Case &c = GetParam();
        const ControllerModel memory = patternModel();
        for (int i = 0; i < int(c.blocks.size()); ++i) {
            const Block &b = c.blocks[std::size_t(i)];
            const int address = addressOf(b.var.area, QString::fromLatin1(b.var.address));
            const QList<int> all = expectedValues(memory, b.var);
            checkRange(a, b.var.area, address, b.var.count, b.var.station, {i}, all, step, counts);
            // The last unit alone.
            checkRange(a, b.var.area, address + b.var.count - 1, 1, b.var.station, {i},
                       all.mid(b.var.count - 1), step, counts);
        }
        // From one block to the next of the same station and area: the
        // words between them are never read, so the range stays UNREAD
        // whatever its blocks are.
        for (int i = 0; i + 1 < int(c.blocks.size()); ++i) {
            const Block &b = c.blocks[std::size_t(i)];
            const Block &n = c.blocks[std::size_t(i) + 1];
            const int address = addressOf(b.var.area, QString::fromLatin1(b.var.address));
            const int next = addressOf(n.var.area, QString::fromLatin1(n.var.address));
            if (n.var.area != b.var.area || n.var.station != b.var.station ||
                next <= address + b.var.count)
                continue;
            Variable span = b.var;
            span.count = next + n.var.count - address;
            checkRange(a, b.var.area, address, span.count, b.var.station, {i, i + 1, -1},
                       expectedValues(memory, span), step, counts);
        }
    }

    Simulator sim;
    SerialExchange line;
    COM_INFO info;
    QVector<VAR_ITEM> storage;
};

TEST_P(QualityOverLine, NoRangeIsGoodUnlessAGoodReplyStoredItAndNoDropFollowed)
{
    Account a;
    Account counts;
    int good = 0;
    int failed = 0;
    for (int step = 1; step <= kSteps; ++step) {
        Protocol *p = ComCommunication();
        ASSERT_NE(p, nullptr) << "step " << step;
        const Protocol frame = *p;
        QByteArray reply;
        const SerialExchange::Result r =
            line.exchange(frame.frame, frame.replyLen, kReplyTimeoutMs, &reply);
        ASSERT_NE(r, SerialExchange::Result::LineLost) << "step " << step;
        const int code = DataCom(&reply, reply.size())->result;
        if (code == 1) {
            ++good;
            // A data reply for this very block.
            if (frame.dataLen > 0) {
                const int b = blockOf(frame);
                ASSERT_GE(b, 0) << "step " << step << ": a frame of no block";
                a.storedAt[b] = ++a.event;
            }
        } else {
            ++failed;
            line.replyFailed(kSettleMs);
            // Dropped: retries used up, the exchange's frames gone.
            if (code != 0) {
                a.droppedAt[stationKey(frame.var.station)] = ++a.event;
                ++a.drops;
            }
        }
        checkAll(a, step, counts);
        if (HasFailure())
            return;
    }
    const QJsonObject report = sim.stop();
    const QJsonObject injected = report.value("injected").toObject();
    RecordProperty("drops", a.drops);
    RecordProperty("uncertain", counts.uncertainSeen);
    RecordProperty("goodAfterDrop", counts.goodAfterDrop);
    RecordProperty("noReply", injected.value("no_reply").toInt());
    RecordProperty("delayed", injected.value("delay").toInt());
    // The faults were injected, exchanges were dropped, values went
    // uncertain and came back GOOD.
    EXPECT_GE(injected.value("no_reply").toInt(), 20);
    EXPECT_GE(injected.value("delay").toInt(), 5);
    EXPECT_GE(a.drops, 3);
    EXPECT_GT(counts.uncertainSeen, 0);
    EXPECT_GT(counts.goodAfterDrop, 0);
    EXPECT_GT(good, failed);
}

const Case kCases[] = {
    {"SingleStation", 0, {{{"w7", 7, "10", 4}}, {{"w7b", 7, "100", 6}}, {{"x0", 0, "20", 24}}}},
    {"PerStation",
     1,
     {{{"s1", 7, "10", 4, 1}}, {{"s1b", 7, "100", 6, 1}}, {{"s2", 8, "20", 5, 2}}}},
};

INSTANTIATE_TEST_SUITE_P(Faults, QualityOverLine, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case> &p) { return p.param.name; });

} // namespace
