// Screen reads from the register image: single-station arrays, and the
// per-station cells with a small and a large cell list; and the store of a
// big relay reply into the per-station cells.
#include "core/instance/driver_lock.h"
#include "core/instance/tarvik.h"
#include "kit/settings.h"
#include "tarvik.h"
#include "tarvik_internal.h"

#include <benchmark/benchmark.h>

#include <cstring>

namespace
{

COM_INFO settings(int multiStation)
{
    COM_INFO ci = kit::usualSettings();
    ci.multiStation = multiStation;
    return ci;
}

void clearCells()
{
    PLC_driver.extendList.clear();
    PLC_driver.extendIndex.clear();
}

void readLoop(benchmark::State &state, int areaType, const char *addr, int count)
{
    QString text = addr;
    QByteArray out;
    for (auto _ : state) {
        GetRegisterData(nullptr, areaType, text, 1, &out, count);
        benchmark::DoNotOptimize(out.constData());
    }
    state.SetItemsProcessed(state.iterations() * count);
}

void BM_SingleStationRead100Words(benchmark::State &state)
{
    COM_INFO ci = settings(0);
    SetComInfo(&ci);
    readLoop(state, 7, "100", 100);
    SetComInfo(nullptr);
}
BENCHMARK(BM_SingleStationRead100Words);

void BM_SingleStationRead100Bits(benchmark::State &state)
{
    COM_INFO ci = settings(0);
    SetComInfo(&ci);
    readLoop(state, 0, "10", 100);
    SetComInfo(nullptr);
}
BENCHMARK(BM_SingleStationRead100Bits);

// 100 words of station 1 with state.range(0) cells in the list. The cells
// are created interleaved across stations, so the ones read are spread
// through the list rather than packed at its front.
void BM_PerStationRead100Words(benchmark::State &state)
{
    const int cells = int(state.range(0));
    const int stations = cells >= 10000 ? cells / 10000 : 1;
    const int perStation = cells / stations;
    clearCells();
    {
        DriverLock lock(PLC_driver.imageMutex);
        for (int a = 0; a < perStation; ++a)
            for (int s = stations; s >= 1; --s)
                ExtendFindSameVar(s, 7, a);
    }
    COM_INFO ci = settings(1);
    SetComInfo(&ci);
    readLoop(state, 7, "100", 100);
    if (PLC_driver.extendList.size() != cells)
        state.SkipWithError("the read created cells");
    SetComInfo(nullptr);
    clearCells();
}
BENCHMARK(BM_PerStationRead100Words)->Arg(1000)->Arg(100000);

// A data reply of state.range(0) words from word 0 of area 7: ACK, one
// character, four hex characters a word, EOT and two sum characters (the
// store reads only the payload).
Protocol bigReply(QByteArray &reply, int station, int words)
{
    reply = QByteArray(2, '\x06');
    for (int i = 0; i < words; ++i)
        reply += QByteArray::number(0x1000 + (i * 7 + station) % 0xE000, 16).toUpper();
    reply += "\x04"
             "00";
    Protocol head;
    head.dataPos = 2;
    head.dataLen = 4 * words;
    head.var.areaType = 7;
    head.var.address = 0;
    head.var.count = words;
    head.var.station = station;
    return head;
}

// Stores reply as the answer to head, the frame awaited, in multi-station
// mode.
void storeReply(QByteArray &reply, const Protocol &head)
{
    PLC_driver.sendQueue = {head};
    DriverLock lock(PLC_driver.imageMutex);
    SaveToLocalDataErea(&reply);
}

// The cyclic case: the same relay read of state.range(0) words of station 2
// stored again and again, its cells already in the list behind those of
// station 1's same range.
void BM_PerStationStoreBigReply(benchmark::State &state)
{
    const int words = int(state.range(0));
    COM_INFO ci = settings(1);
    SetComInfo(&ci);
    clearCells();
    QByteArray reply1;
    QByteArray reply2;
    const Protocol head1 = bigReply(reply1, 1, words);
    const Protocol head2 = bigReply(reply2, 2, words);
    storeReply(reply1, head1);
    storeReply(reply2, head2);
    for (auto _ : state) {
        storeReply(reply2, head2);
        benchmark::DoNotOptimize(PLC_driver.extendList.constLast().value.constData());
    }
    if (PLC_driver.extendList.size() != 2 * words)
        state.SkipWithError("the store created cells");
    state.SetItemsProcessed(state.iterations() * words);
    PLC_driver.sendQueue.clear();
    SetComInfo(nullptr);
    clearCells();
}
BENCHMARK(BM_PerStationStoreBigReply)->Arg(10000);

// The first store of that reply: every cell is created.
void BM_PerStationFirstStoreBigReply(benchmark::State &state)
{
    const int words = int(state.range(0));
    COM_INFO ci = settings(1);
    SetComInfo(&ci);
    QByteArray reply;
    const Protocol head = bigReply(reply, 2, words);
    for (auto _ : state) {
        state.PauseTiming();
        clearCells();
        state.ResumeTiming();
        storeReply(reply, head);
        benchmark::DoNotOptimize(PLC_driver.extendList.constLast().value.constData());
    }
    state.SetItemsProcessed(state.iterations() * words);
    PLC_driver.sendQueue.clear();
    SetComInfo(nullptr);
    clearCells();
}
BENCHMARK(BM_PerStationFirstStoreBigReply)->Arg(10000);

} // namespace
