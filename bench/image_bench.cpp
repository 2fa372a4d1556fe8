// Screen reads from the register image: single-station arrays, and the
// per-station cells with a small and a large cell list.
#include "core/driver_lock.h"
#include "core/tarvik.h"
#include "tarvik.h"
#include "tarvik_internal.h"

#include <benchmark/benchmark.h>

#include <cstring>

namespace
{

COM_INFO settings(int multiStation)
{
    COM_INFO ci;
    std::memset(&ci, 0, sizeof ci);
    ci.blockSize = 32;
    ci.stationNo = 1;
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

} // namespace
