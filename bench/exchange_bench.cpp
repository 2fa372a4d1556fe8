// Cost of whole exchanges in the exchange loop, answered from prepared
// replies: ComCommunication and DataCom for the probe and for the request of
// a 32-word link read (from a one-entry read list, and from a screen list of
// eight labelled entries) and of a one-bit link write, and for the one frame
// of a 32-word relay read.
//
// Each iteration runs a batch of ExchangeRig::kBatch exchanges and times only
// them (manual time), so queueing the writes of the next batch is not counted.
// Counters per exchange: wire_bytes (sent and received, the reference for the
// serial line's time), frames, allocations and frees (heap blocks, counted
// over separate batches after a warm-up and before the timing).
#include "core/instance/tarvik.h"
#include "kit/driver_reset.h"
#include "kit/settings.h"
#include "support/alloc_count.h"
#include "support/exchange_rig.h"
#include "support/replies.h"
#include "tarvik.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace
{

using bench::ExchangeKind;
using bench::ExchangeRig;

constexpr int kWarmBatches = 40;
constexpr int kCountedBatches = 200;

void BM_Exchange(benchmark::State &state, ExchangeKind kind)
{
    ExchangeRig rig(kind);

    // One batch first: checks that the exchange works and gives its shape.
    rig.prepareBatch();
    bool ok = rig.runOne();
    const int wireBytes = rig.lastWireBytes();
    const int frames = rig.lastFrames();
    for (int i = 1; i < ExchangeRig::kBatch; ++i)
        ok = rig.runOne() && ok;
    if (!ok) {
        state.SkipWithError("an exchange did not finish with a good result");
        return;
    }

    // Then a warm-up to the steady state: a read list turned by its nodes
    // grows its pointer array a few times during the first turns, until
    // the room it frees at the front covers its turns.
    for (int b = 0; b < kWarmBatches; ++b) {
        rig.prepareBatch();
        for (int i = 0; i < ExchangeRig::kBatch; ++i)
            ok = rig.runOne() && ok;
    }

    bench::AllocCount allocs;
    for (int b = 0; b < kCountedBatches; ++b) {
        rig.prepareBatch();
        bench::startCountingAllocations();
        for (int i = 0; i < ExchangeRig::kBatch; ++i)
            rig.runOne();
        const bench::AllocCount c = bench::stopCountingAllocations();
        allocs.allocations += c.allocations;
        allocs.frees += c.frees;
    }

    for (auto _ : state) {
        rig.prepareBatch();
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < ExchangeRig::kBatch; ++i)
            ok = rig.runOne() && ok;
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
    if (!ok) {
        state.SkipWithError("an exchange did not finish with a good result");
        return;
    }

    const double counted = double(kCountedBatches) * ExchangeRig::kBatch;
    state.counters["exchanges_per_iteration"] = ExchangeRig::kBatch;
    state.counters["wire_bytes"] = wireBytes;
    state.counters["frames"] = frames;
    state.counters["allocations"] = double(allocs.allocations) / counted;
    state.counters["frees"] = double(allocs.frees) / counted;
    state.SetItemsProcessed(state.iterations() * ExchangeRig::kBatch);
}

// A screen write of 64 bits (64 pieces) into an empty queue, then every
// piece sent and answered, in link or relay frames. Items are pieces;
// counters per piece: allocations and frees over the warm iterations. Each
// piece needs a list node of the write queue and frees it when it is sent.
void BM_ScreenWriteSent(benchmark::State &state, bool relay)
{
    constexpr int kBits = 64;
    kit::resetDriver();
    COM_INFO info = kit::usualSettings(kit::Writes::SentToController);
    info.relayMode = relay ? 1 : 0;
    SetComInfo(&info);
    bench::ReplyBook replies;
    replies.prepare(256);
    QString label = QStringLiteral("screen");
    QString text = QStringLiteral("0"); // bit 0 of area 0
    QByteArray values(kBits, '\0');
    for (int i = 0; i < kBits; ++i)
        values[i] = char(i % 3 == 0);
    bool ok = true;
    const auto writeAndSend = [&] {
        QByteArray v = values;
        ok = SetRegisterData(label, 0, text, 0, &v, kBits, 0, 0) == kBits && ok;
        // The scheduler pauses (no frame) after a run of write exchanges.
        for (int turns = 0; !PLC_driver.writeList.isEmpty() && turns < 4 * kBits; ++turns)
            ok = bench::exchangeStep(replies) != 0 && ok;
        ok = PLC_driver.writeList.isEmpty() && ok;
    };

    for (int i = 0; i < 4; ++i)
        writeAndSend();
    constexpr int kCounted = 20;
    bench::startCountingAllocations();
    for (int i = 0; i < kCounted; ++i)
        writeAndSend();
    const bench::AllocCount c = bench::stopCountingAllocations();

    for (auto _ : state)
        writeAndSend();
    if (!ok)
        state.SkipWithError("a piece was not queued or not sent with a good result");
    const double pieces = double(kCounted) * kBits;
    state.counters["allocations"] = double(c.allocations) / pieces;
    state.counters["frees"] = double(c.frees) / pieces;
    state.SetItemsProcessed(state.iterations() * kBits);
    kit::resetDriver();
    SetComInfo(nullptr);
}

BENCHMARK_CAPTURE(BM_ScreenWriteSent, link, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ScreenWriteSent, relay, true)->Unit(benchmark::kMicrosecond);

BENCHMARK_CAPTURE(BM_Exchange, link_read, ExchangeKind::LinkWordRead)
    ->UseManualTime()
    ->Unit(benchmark::kNanosecond);
BENCHMARK_CAPTURE(BM_Exchange, screen_read, ExchangeKind::ScreenWordRead)
    ->UseManualTime()
    ->Unit(benchmark::kNanosecond);
BENCHMARK_CAPTURE(BM_Exchange, bit_write, ExchangeKind::LinkBitWrite)
    ->UseManualTime()
    ->Unit(benchmark::kNanosecond);
BENCHMARK_CAPTURE(BM_Exchange, relay_read, ExchangeKind::RelayWordRead)
    ->UseManualTime()
    ->Unit(benchmark::kNanosecond);

} // namespace
