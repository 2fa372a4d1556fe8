// Cost of building the cyclic read list, against the quadratic textbook
// form of the same rules (exchange sort per area, linear duplicate scans).
//
// Workload: n items of count 1 at distinct random word addresses of area 7,
// block size 32. The addresses are drawn from [0, 10 n), so the share of
// merged neighbours is the same at every n; addresses above the 10,000 words
// of area 7 are accepted by the builder (only counts are cut to the area).
// Multi-station items have distinct random (station, address) pairs.
//
// BM_*Alternating rebuilds from three such item lists by turns, as a host
// does when the screen changes. A build writes into the records of the list
// before the one it replaces: with three lists those are another list's, so
// none of them already holds its new request's texts.
//
// The write queue: the cost of one coalescing write piece against a queue
// of n waiting one-bit writes (n = 1024 is a full queue), through the
// queue's index, against the plain scan of the same rule (the reference in
// lists/write_index.h); and one screen write of n bits, per piece, when
// every piece replaces a waiting write.
//
// BM_MultiStationManyBlocks: n multi-station items of ten blocks each (320
// words from distinct random (station, address) pairs), so the duplicate
// test gets ten times as many keys as there are items.
//
// The one-shot queue: a read of b blocks, all of them already waiting, met
// by a queue of n entries (the others of other requesters), through the
// driver, against the plain scan per block of the same rule (the reference
// in lists/waiting_blocks.h).
#include "core/instance/driver_lock.h"
#include "core/instance/tarvik.h"
#include "kit/driver_reset.h"
#include "kit/requests.h"
#include "kit/settings.h"
#include "lists/waiting_blocks.h"
#include "lists/write_index.h"
#include "tarvik.h"
#include "tarvik_internal.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <tuple>
#include <vector>

namespace
{

constexpr int kBlockSize = 32;

// n items at distinct random addresses (kit::ScreenItems::addRandomWords).
using Workload = kit::ScreenItems;

// variant 0 is the list of the plain benchmarks; other variants are other
// lists of the same kind.
Workload &workload(int n, bool multiStation, int variant = 0)
{
    static std::map<std::tuple<int, bool, int>, std::unique_ptr<Workload>> cache;
    std::unique_ptr<Workload> &w = cache[std::make_tuple(n, multiStation, variant)];
    if (w)
        return *w;
    w = std::make_unique<Workload>();
    std::mt19937 rng(12345u + unsigned(n) + 7919u * unsigned(variant));
    w->addRandomWords(n, rng, 10 * n - 1, multiStation, 1);
    return *w;
}

COM_INFO settings(bool multiStation)
{
    COM_INFO info = kit::usualSettings();
    info.multiStation = multiStation ? 1 : 0;
    return info;
}

// --- The same rules in their quadratic form --------------------------------

RW_VAR requestFor(const VAR_ITEM &item, int address, int station)
{
    RW_VAR r;
    r.ownerId = -1;
    r.label = item.label;
    r.addrText = item.addrText;
    r.areaType = item.areaType;
    r.address = address;
    r.count = item.count;
    r.station = station;
    return r;
}

void literalCut(int total, int size, RW_VAR var, QList<RW_VAR> &list)
{
    const int n = total / size + (total % size != 0 ? 1 : 0);
    const int last = total % size != 0 ? total % size : size;
    const int a0 = var.address;
    for (int j = 0; j < n; ++j) {
        var.address = a0 + j * size;
        var.count = j == n - 1 ? last : size;
        list.append(var);
    }
}

void literalBubbleSort(QList<RW_VAR> &list)
{
    const int n = list.size();
    for (int i = 1; i < n; ++i)
        for (int j = n - 1; j >= i; --j)
            if (list.at(j).address < list.at(j - 1).address)
                list.swapItemsAt(j, j - 1);
}

// Word areas only: the workload has no bit items.
QList<RW_VAR> literalSingleStation(const QList<VAR_ITEM *> &items, int b, int stationNo)
{
    QList<RW_VAR> areas[10];
    for (const VAR_ITEM *item : items) {
        const int a = StringAddressToInt(item->areaType, item->addrText);
        if (a >= 0 && item->areaType >= 7 && item->areaType <= 9)
            literalCut(item->count, b, requestFor(*item, a, stationNo), areas[item->areaType]);
    }
    QList<RW_VAR> out;
    for (QList<RW_VAR> &list : areas) {
        literalBubbleSort(list);
        int start = 0;
        int length = 0;
        for (int k = 0; k < list.size(); ++k) {
            const int a = list.at(k).address;
            const int c = list.at(k).count;
            if (k > 0) {
                if (a < start + length && a + c <= start + length)
                    continue;
                if (a + c - start <= b) {
                    length = a + c - start;
                    out.last().count = length;
                    continue;
                }
            }
            out.append(list.at(k));
            start = a;
            length = c;
        }
    }
    return out;
}

QList<RW_VAR> literalMultiStation(const QList<VAR_ITEM *> &items, int b)
{
    QList<RW_VAR> out;
    for (const VAR_ITEM *item : items) {
        const int a = StringAddressToInt(item->areaType, item->addrText);
        if (a < 0)
            continue;
        QList<RW_VAR> blocks;
        literalCut(item->count, b, requestFor(*item, a, item->station), blocks);
        for (const RW_VAR &block : qAsConst(blocks)) {
            bool listed = false;
            for (const RW_VAR &o : qAsConst(out))
                if (o.station == block.station && o.areaType == block.areaType &&
                    o.address == block.address && o.count == block.count) {
                    listed = true;
                    break;
                }
            if (!listed)
                out.append(block);
        }
    }
    return out;
}

bool sameRanges(const QList<RW_VAR> &a, const QList<RW_VAR> &b)
{
    if (a.size() != b.size())
        return false;
    for (int i = 0; i < a.size(); ++i)
        if (a.at(i).address != b.at(i).address || a.at(i).count != b.at(i).count ||
            a.at(i).station != b.at(i).station)
            return false;
    return true;
}

// --- Benchmarks ------------------------------------------------------------

// Rebuilds the read list from w's items for every iteration.
void buildList(benchmark::State &state, Workload &w, bool multiStation)
{
    const int n = int(state.range(0));
    COM_INFO info = settings(multiStation);
    SetComInfo(&info);
    int requests = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(requests = ReCreatReadVarList(w.list()));
    state.counters["requests"] = requests;
    state.SetItemsProcessed(state.iterations() * n);
    SetComInfo(nullptr);
}

void buildWithLibrary(benchmark::State &state, bool multiStation)
{
    buildList(state, workload(int(state.range(0)), multiStation), multiStation);
}

void buildAlternating(benchmark::State &state, bool multiStation)
{
    const int n = int(state.range(0));
    Workload *lists[3] = {&workload(n, multiStation, 0), &workload(n, multiStation, 1),
                          &workload(n, multiStation, 2)};
    COM_INFO info = settings(multiStation);
    SetComInfo(&info);
    int requests = 0;
    int turn = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(requests = ReCreatReadVarList(lists[turn++ % 3]->list()));
    state.counters["requests"] = requests;
    state.SetItemsProcessed(state.iterations() * n);
    SetComInfo(nullptr);
}

void buildLiterally(benchmark::State &state, bool multiStation)
{
    const int n = int(state.range(0));
    Workload &w = workload(n, multiStation);
    COM_INFO info = settings(multiStation);
    SetComInfo(&info);
    ReCreatReadVarList(w.list());
    const QList<RW_VAR> library = PLC_driver.readList;
    SetComInfo(nullptr);
    QList<RW_VAR> out;
    for (auto _ : state) {
        out = multiStation ? literalMultiStation(*w.list(), kBlockSize)
                           : literalSingleStation(*w.list(), kBlockSize, info.stationNo);
        benchmark::DoNotOptimize(out);
    }
    if (!sameRanges(out, library))
        state.SkipWithError("the library built another list");
    state.counters["requests"] = out.size();
    state.SetItemsProcessed(state.iterations() * n);
}

void BM_SingleStation(benchmark::State &state)
{
    buildWithLibrary(state, false);
}
void BM_SingleStationLiteral(benchmark::State &state)
{
    buildLiterally(state, false);
}
void BM_MultiStation(benchmark::State &state)
{
    buildWithLibrary(state, true);
}
void BM_SingleStationAlternating(benchmark::State &state)
{
    buildAlternating(state, false);
}
void BM_MultiStationAlternating(benchmark::State &state)
{
    buildAlternating(state, true);
}
void BM_MultiStationLiteral(benchmark::State &state)
{
    buildLiterally(state, true);
}

// --- The write queue ---------------------------------------------------------

// One-bit writes of bit area 1 (bits 0..4095), one per bit from 0.
RW_VAR bitWrite(int bit)
{
    RW_VAR w;
    w.rwFlag = 1;
    w.areaType = 1;
    w.address = bit;
    w.count = 1;
    w.station = 1;
    w.data = QByteArray(1, char(bit & 1));
    return w;
}

// The driver with n waiting one-bit writes at bits 0 .. n - 1.
void fillWriteQueue(COM_INFO &info, int n)
{
    kit::resetDriver();
    info = kit::usualSettings(kit::Writes::SentToController);
    info.writeMode = 2;
    info.relayMode = 1;
    SetComInfo(&info);
    for (int i = 0; i < n; ++i) {
        RW_VAR w = bitWrite(i);
        AddListWriteVar(&w, 1);
    }
}

// Pieces that replace a waiting write behind the head, cycling through the
// queue, or pieces of a range nothing waiting has (bit 4095).
void BM_WritePiece(benchmark::State &state)
{
    const int n = int(state.range(0));
    const bool replacing = state.range(1) != 0;
    COM_INFO info;
    fillWriteQueue(info, n);
    int i = 0;
    for (auto _ : state) {
        RW_VAR w = bitWrite(replacing ? 1 + i % (n - 1) : 4095);
        benchmark::DoNotOptimize(AddListWriteVar(&w, 0));
        ++i;
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["queued"] = PLC_driver.writeList.size();
    kit::resetDriver();
    SetComInfo(nullptr);
}

void BM_WritePiecePlainScan(benchmark::State &state)
{
    const int n = int(state.range(0));
    const bool replacing = state.range(1) != 0;
    QList<RW_VAR> queue;
    for (int i = 0; i < n; ++i)
        queue.append(bitWrite(i));
    int i = 0;
    for (auto _ : state) {
        const RW_VAR w = bitWrite(replacing ? 1 + i % (n - 1) : 4095);
        const int position = lists::plainPlace(queue, w);
        if (position >= 0)
            queue[position] = w;
        else if (queue.size() < 1024)
            queue.append(w);
        benchmark::DoNotOptimize(queue.size());
        ++i;
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["queued"] = queue.size();
}

// SetRegisterData of n - 1 bits at bits 1 .. n - 1: every piece replaces the
// waiting write of its bit. Items are pieces.
void BM_ScreenWritePieces(benchmark::State &state)
{
    const int n = int(state.range(0));
    COM_INFO info;
    fillWriteQueue(info, n);
    QString label = "bench";
    QString text = "1"; // bit 1 of area 1
    const QByteArray values(n - 1, char(1));
    for (auto _ : state) {
        QByteArray v = values;
        benchmark::DoNotOptimize(SetRegisterData(label, 1, text, 0, &v, n - 1, 0, 0));
    }
    if (PLC_driver.writeList.size() != n)
        state.SkipWithError("the screen write did not replace the waiting pieces");
    state.SetItemsProcessed(state.iterations() * (n - 1));
    kit::resetDriver();
    SetComInfo(nullptr);
}

// --- Many blocks per item ------------------------------------------------------

Workload &manyBlockWorkload(int n)
{
    static std::map<int, std::unique_ptr<Workload>> cache;
    std::unique_ptr<Workload> &w = cache[n];
    if (w)
        return *w;
    w = std::make_unique<Workload>();
    std::mt19937 rng(4711u + unsigned(n));
    w->addRandomWords(n, rng, 10000 - 10 * kBlockSize, true, 10 * kBlockSize);
    return *w;
}

void BM_MultiStationManyBlocks(benchmark::State &state)
{
    buildList(state, manyBlockWorkload(int(state.range(0))), true);
}

// --- The one-shot queue ---------------------------------------------------------

// A one-shot read of `blocks` words of area 7 from word 5000 for requester
// (2, 1), or one word of another requester.
RW_VAR onceRead(int blocks, int ownerId = 1)
{
    RW_VAR r;
    r.ownerKind = 2;
    r.ownerId = ownerId;
    r.areaType = 7;
    r.station = 1;
    r.addrText = QStringLiteral("5000");
    r.count = blocks * kBlockSize;
    return r;
}

// The driver with n one-shot entries waiting: n - b words of other
// requesters, then the b blocks of onceRead(b).
void fillOnceQueue(COM_INFO &info, int n, int blocks)
{
    kit::resetDriver();
    info = settings(false);
    SetComInfo(&info);
    for (int i = 0; i < n - blocks; ++i) {
        RW_VAR other = onceRead(1, 100 + i);
        other.count = 1;
        AddListOnceReadVar(&other, 0);
    }
    RW_VAR read = onceRead(blocks);
    AddListOnceReadVar(&read, 0);
}

void BM_OnceReadWaiting(benchmark::State &state)
{
    const int n = int(state.range(0));
    const int blocks = int(state.range(1));
    COM_INFO info;
    fillOnceQueue(info, n, blocks);
    for (auto _ : state) {
        RW_VAR read = onceRead(blocks);
        benchmark::DoNotOptimize(AddListOnceReadVar(&read, 0));
    }
    if (PLC_driver.onceList.size() != n)
        state.SkipWithError("the waiting read was queued again");
    state.SetItemsProcessed(state.iterations());
    kit::resetDriver();
    SetComInfo(nullptr);
}

void BM_OnceReadWaitingPlainScan(benchmark::State &state)
{
    const int n = int(state.range(0));
    const int blocks = int(state.range(1));
    COM_INFO info;
    fillOnceQueue(info, n, blocks);
    const QList<RW_VAR> queue = PLC_driver.onceList;
    RW_VAR read = onceRead(blocks);
    read.station = info.stationNo;
    std::vector<lists::OnceBlock> cut;
    for (int j = 0; j < blocks; ++j)
        cut.push_back({5000 + j * kBlockSize, kBlockSize});
    std::unique_ptr<bool[]> waiting(new bool[size_t(blocks)]);
    for (auto _ : state) {
        lists::plainWaiting(queue, read, cut.data(), blocks, waiting.get());
        benchmark::DoNotOptimize(waiting[0]);
    }
    if (std::count(waiting.get(), waiting.get() + blocks, false) != 0)
        state.SkipWithError("the plain scan missed a waiting block");
    state.SetItemsProcessed(state.iterations());
    kit::resetDriver();
    SetComInfo(nullptr);
}

void onceReadArgs(benchmark::internal::Benchmark *b)
{
    b->ArgNames({"queue", "blocks"});
    for (const int n : {64, 256, 1024})
        b->Args({n, 1});
    b->Args({1024, 16});
}

// A piece that replaces a waiting write at n = 64, 256 and 1024 (full), and
// one that meets the full queue and is not queued.
void writePieceArgs(benchmark::internal::Benchmark *b)
{
    b->ArgNames({"queue", "replacing"});
    for (const int n : {64, 256, 1024})
        b->Args({n, 1});
    b->Args({1024, 0});
}

BENCHMARK(BM_WritePiece)->Apply(writePieceArgs);
BENCHMARK(BM_WritePiecePlainScan)->Apply(writePieceArgs);
BENCHMARK(BM_ScreenWritePieces)->Arg(64)->Arg(256)->Arg(1024)->Unit(benchmark::kMicrosecond);

BENCHMARK(BM_SingleStation)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SingleStationLiteral)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MultiStation)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SingleStationAlternating)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MultiStationAlternating)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MultiStationManyBlocks)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OnceReadWaiting)->Apply(onceReadArgs);
BENCHMARK(BM_OnceReadWaitingPlainScan)->Apply(onceReadArgs);
BENCHMARK(BM_MultiStationLiteral)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace
