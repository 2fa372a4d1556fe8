// What resetInstance puts back into its state at load, and what it keeps on
// purpose: each test fills one part of the driver's state through the
// library's own calls, shows it filled, resets and checks what the reset
// promises (core/instance/instance_reset.h, core/instance/kept_memory.h).
#include "core/instance/instance_reset.h"
#include "driver_fixture.h"
#include "kit/replies.h"
#include "tarvik_diagnostics.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace
{

QByteArray good(const Protocol &p)
{
    return goodReply(p);
}

QByteArray nothing(const Protocol &)
{
    return QByteArray();
}

VAR_ITEM wordItem(int word, int count)
{
    VAR_ITEM v{};
    v.areaType = 7;
    v.station = 1;
    v.addrText = QString::number(word);
    v.label = QStringLiteral("word %1").arg(word);
    v.count = count;
    return v;
}

std::vector<JOURNAL_ENTRY> journal()
{
    std::vector<JOURNAL_ENTRY> v(TARVIK_JOURNAL_ENTRIES);
    v[0].size = sizeof(JOURNAL_ENTRY);
    v.resize(std::size_t(std::max(0, GetExchangeJournal(v.data(), TARVIK_JOURNAL_ENTRIES))));
    return v;
}

LINK_STATS statsOf(int station)
{
    LINK_STATS s;
    std::memset(&s, 0xA5, sizeof s);
    s.size = sizeof s;
    EXPECT_EQ(GetLinkStats(station, &s), int(sizeof s));
    return s;
}

// Every figure of s but its size field is 0.
bool allFiguresZero(const LINK_STATS &s)
{
    LINK_STATS zero;
    std::memset(&zero, 0, sizeof zero);
    zero.size = s.size;
    return std::memcmp(&zero, &s, sizeof s) == 0;
}

class InstanceReset : public DriverTest
{
  protected:
    // One read exchange, answered well.
    void readExchange()
    {
        queueRead(makeVar(7, 0, 4));
        const Finished f = runExchange(good);
        ASSERT_EQ(f.source, 0);
    }

    // Rebuilds the read list from two items, as a screen does.
    int rebuild()
    {
        items_ = {wordItem(0, 4), wordItem(100, 4)};
        QList<VAR_ITEM *> list;
        for (VAR_ITEM &v : items_)
            list.append(&v);
        return ReCreatReadVarList(&list);
    }

    std::vector<VAR_ITEM> items_;
};

TEST_F(InstanceReset, EmptiesTheWriteIndex)
{
    for (int address = 0; address < 8; ++address) {
        RW_VAR w = makeVar(7, 10 * address, 2);
        w.rwFlag = 1;
        w.data = QByteArray(4, 'A');
        AddListWriteVar(&w, 0);
    }
    ASSERT_GT(PLC_driver.writeIndex.spanCount(), 0);

    resetInstance(PLC_driver);
    EXPECT_TRUE(PLC_driver.writeList.isEmpty());
    EXPECT_EQ(PLC_driver.writeIndex.spanCount(), 0);
}

TEST_F(InstanceReset, RestartsTheRebuildNumbersSoTheNextRebuildIsListed)
{
    ASSERT_EQ(rebuild(), 2);
    ASSERT_EQ(rebuild(), 2);
    ASSERT_EQ(PLC_driver.listedRebuild, 2u);

    resetInstance(PLC_driver);
    EXPECT_EQ(PLC_driver.rebuildsBegun.load(), 0u);
    EXPECT_EQ(PLC_driver.listedRebuild, 0u);
    // Numbered 1 again: it must not be taken for one overtaken by the
    // rebuilds before the reset.
    SetComInfo(&info);
    EXPECT_EQ(rebuild(), 2);
    EXPECT_EQ(PLC_driver.readList.size(), 2);
}

TEST_F(InstanceReset, EmptiesTheJournalAndRestartsItsSequenceAndExchangeNumbers)
{
    for (int i = 0; i < 3; ++i)
        readExchange();
    ASSERT_EQ(journal().size(), 6u); // a probe and a read each
    ASSERT_EQ(PLC_driver.journal.exchange.load(), 3u);

    resetInstance(PLC_driver);
    EXPECT_TRUE(journal().empty());
    EXPECT_EQ(PLC_driver.journal.exchange.load(), 0u);

    SetComInfo(&info);
    readExchange();
    const std::vector<JOURNAL_ENTRY> after = journal();
    ASSERT_EQ(after.size(), 2u);
    EXPECT_EQ(after[0].sequence, 1u);
    EXPECT_EQ(after[1].sequence, 2u);
    EXPECT_EQ(after[0].exchange, 1u);
    EXPECT_EQ(after[1].exchange, 1u);
}

TEST_F(InstanceReset, ZeroesEveryStationsStatisticsRunsOfFailuresIncluded)
{
    readExchange();
    queueRead(makeVar(7, 0, 4));
    ASSERT_NE(step(nothing), -1); // a run of one failure
    ReportReplyTime(1, 5);
    ReportReplyTime(300, 7); // the slot shared by stations above 255
    const LINK_STATS before = statsOf(1);
    ASSERT_EQ(before.goodExchanges, 1u);
    ASSERT_EQ(before.noReply, 1u);
    ASSERT_EQ(before.consecutiveFailures, 1u);
    ASSERT_EQ(before.replyTimeCount, 1u);
    ASSERT_EQ(statsOf(300).replyTimeCount, 1u);

    resetInstance(PLC_driver);
    for (int station : {1, 300}) {
        SCOPED_TRACE(station);
        EXPECT_TRUE(allFiguresZero(statsOf(station)));
    }
}

// An exchange cut off by the reset leaves no frame marked to lend its
// request's texts: a record made later at that address is a new frame.
TEST_F(InstanceReset, ForgetsTheFrameThatWasToLendItsTexts)
{
    queueRead(makeVar(7, 0, 4));
    ASSERT_NE(ComCommunication(), nullptr);
    const Protocol *lender = &PLC_driver.sendQueue.constLast();

    resetInstance(PLC_driver);
    EXPECT_FALSE(PLC_driver.kept.frames.takeLender(lender));
}

// Memory kept for reuse outlives the reset; releaseKeptMemory frees it.
TEST_F(InstanceReset, KeepsTheSpareFrameRecordsUntilTheyAreReleased)
{
    readExchange();
    const unsigned kept = PLC_driver.kept.frames.kept();
    ASSERT_EQ(kept, 2u); // the probe's record and the read's

    resetInstance(PLC_driver);
    EXPECT_EQ(PLC_driver.kept.frames.kept(), kept);
    releaseKeptMemory(PLC_driver);
    EXPECT_EQ(PLC_driver.kept.frames.kept(), 0u);
}

TEST_F(InstanceReset, KeepsTheReadListsRecordsUntilTheyAreReleased)
{
    ASSERT_EQ(rebuild(), 2);
    ASSERT_EQ(rebuild(), 2); // keeps the records of the first list
    ASSERT_EQ(PLC_driver.kept.readRecords.kept(), 2);

    resetInstance(PLC_driver);
    EXPECT_EQ(PLC_driver.kept.readRecords.kept(), 2);
    releaseKeptMemory(PLC_driver);
    EXPECT_EQ(PLC_driver.kept.readRecords.kept(), 0);
}

} // namespace
