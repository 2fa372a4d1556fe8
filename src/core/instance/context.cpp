// The registry of driver instances and the context entry points
// (include/tarvik_context.h).
//
// Instances live in a fixed table of slots; slot 0 holds the default
// instance, PLC_driver. Each slot has one atomic word: the generation of
// its instance in the high bits, the number of calls of that instance under
// way in the low bits. A generation is odd while an instance lives in the
// slot and even while the slot is free. A context is the slot number and
// the generation, packed into the pointer's value; it never points anywhere.
//
// A call pins the slot (adds one to the calls) and then compares the
// generation; a stale context finds another generation, unpins and is
// refused without reading the slot's instance. Destroying replaces the
// word, generation and a call count of 0, with the next (even) generation in
// one compare-and-swap, so it fails while any call is pinned, and once it
// has succeeded no call can pass the generation test: the instance is then
// freed with no call inside it. Creating and destroying also take a mutex,
// so that two of them never pick one slot; calls never take it.
#include "core/instance/entry_work.h"
#include "core/instance/tarvik.h"
#include "tarvik_context.h"

#include <QtCore/QtGlobal>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <new>

namespace
{

constexpr int kSlotBits = 6;
constexpr quint32 kSlots = 1u << kSlotBits;
static_assert(kSlots == TARVIK_CONTEXT_LIMIT, "the header's limit is the table's size");
// The low bits of the word count the calls under way; more threads than
// this inside one instance at once would carry into the generation.
constexpr int kCallBits = 12;
constexpr quint32 kOneCall = 1;
constexpr quint32 kOneGeneration = 1u << kCallBits;
constexpr int kGenerationBits = 32 - kCallBits;
constexpr quint32 kGenerationMask = (1u << kGenerationBits) - 1;
// A context's value is at most kSlotBits + kGenerationBits bits wide.
static_assert(kSlotBits + kGenerationBits <= 32, "a context fits a 32-bit pointer");

struct alignas(64) Slot {
    std::atomic<quint32> word;
    // Written under the registry mutex while the slot is free (even
    // generation), read only by a call that found the generation it set.
    Tarvik *instance;
};

// Constant-initialised: the default instance is in slot 0, generation 1,
// before any constructor of the library runs.
Slot slots[kSlots] = {{{kOneGeneration}, &PLC_driver}};
std::mutex registry;
// The slot the next TarvikCreate tries first: slots are taken in turn, so
// a destroyed instance's slot is reused as late as possible.
quint32 nextSlot = 1;

inline quint32 generationOf(quint32 word)
{
    return word >> kCallBits;
}

inline TarvikContext *contextOf(quint32 slot, quint32 generation)
{
    return reinterpret_cast<TarvikContext *>(std::uintptr_t((generation << kSlotBits) | slot));
}

// The slot of line's instance, pinned: one more call counted under way.
// Null for a refused context, which leaves every slot as it was (a stale
// one pins for a moment and unpins).
inline Slot *pin(TarvikContext *line)
{
    const std::uintptr_t value = reinterpret_cast<std::uintptr_t>(line);
    // An even generation is never a context's: a free slot has one. Null
    // is one of them, and touches no slot.
    if ((value & (std::uintptr_t(1) << kSlotBits)) == 0)
        return nullptr;
    Slot *slot = &slots[value & (kSlots - 1)];
    const quint32 word = slot->word.fetch_add(kOneCall, std::memory_order_acquire);
    // The word's generation has kGenerationBits bits: a value with bits
    // above a context's never matches.
    if (std::uintptr_t(word >> kCallBits) == value >> kSlotBits)
        return slot;
    slot->word.fetch_sub(kOneCall, std::memory_order_release);
    return nullptr;
}

inline void unpin(Slot *slot)
{
    slot->word.fetch_sub(kOneCall, std::memory_order_release);
}

// work(instance) on line's instance, pinned for its length; refused when
// the context is.
template <typename Result, typename Work>
inline Result onInstance(TarvikContext *line, Result refused, Work work)
{
    Slot *slot = pin(line);
    if (!slot)
        return refused;
    const Result result = work(*slot->instance);
    unpin(slot);
    return result;
}

template <typename Work> inline void onInstance(TarvikContext *line, Work work)
{
    if (Slot *slot = pin(line)) {
        work(*slot->instance);
        unpin(slot);
    }
}

TarvikContext *create()
{
    std::lock_guard<std::mutex> lock(registry);
    for (quint32 tried = 1; tried < kSlots; ++tried) {
        const quint32 index = nextSlot;
        nextSlot = nextSlot + 1 < kSlots ? nextSlot + 1 : 1;
        Slot &slot = slots[index];
        const quint32 word = slot.word.load(std::memory_order_relaxed);
        if (generationOf(word) & 1u)
            continue;
        Tarvik *d = new (std::nothrow) Tarvik;
        if (!d)
            return nullptr;
        slot.instance = d;
        // Calls of stale contexts may hold the count above 0 for a moment:
        // the addition keeps them. Release: a call finding the new
        // generation sees the instance built.
        const quint32 before = slot.word.fetch_add(kOneGeneration, std::memory_order_release);
        return contextOf(index, generationOf(before + kOneGeneration));
    }
    return nullptr;
}

int destroy(TarvikContext *line)
{
    const std::uintptr_t value = reinterpret_cast<std::uintptr_t>(line);
    const quint32 index = quint32(value & (kSlots - 1));
    const quint32 generation = quint32(value >> kSlotBits);
    if (index == 0 || (generation & 1u) == 0 || (value >> (kSlotBits + kGenerationBits)) != 0)
        return 0;
    std::lock_guard<std::mutex> lock(registry);
    Slot &slot = slots[index];
    // Only with no call pinned: the expected word has a count of 0.
    quint32 expected = generation << kCallBits;
    const quint32 freed = ((generation + 1) & kGenerationMask) << kCallBits;
    if (!slot.word.compare_exchange_strong(expected, freed, std::memory_order_acq_rel,
                                           std::memory_order_relaxed))
        return 0;
    Tarvik *d = slot.instance;
    slot.instance = nullptr;
    delete d;
    return 1;
}

} // namespace

extern "C" {

TarvikContext *TarvikCreate(void)
{
    return create();
}

int TarvikDestroy(TarvikContext *line)
{
    return destroy(line);
}

TarvikContext *TarvikDefault(void)
{
    return contextOf(0, 1);
}

void TarvikSetComInfo(TarvikContext *line, COM_INFO *info)
{
    onInstance(line, [=](Tarvik &d) { entry::setComInfo(d, info); });
}

void TarvikRegistCallBackFuncIntf(TarvikContext *line, CallBackFunc func, int arg)
{
    onInstance(line, [=](Tarvik &d) { entry::registerCallback(d, func, arg); });
}

int TarvikMergeStationReads(TarvikContext *line, int merge)
{
    return onInstance(line, -1, [=](Tarvik &d) { return entry::mergeStationReads(d, merge); });
}

int TarvikAddListReadVar(TarvikContext *line, RW_VAR *var)
{
    return onInstance(line, 0, [=](Tarvik &d) { return entry::addRead(d, var); });
}

int TarvikReCreatReadVarList(TarvikContext *line, QList<VAR_ITEM *> *items)
{
    return onInstance(line, 0, [=](Tarvik &d) { return entry::rebuildReadList(d, items); });
}

int TarvikAddListWriteVar(TarvikContext *line, RW_VAR *var, int mode)
{
    return onInstance(line, 0, [=](Tarvik &d) { return entry::addWrite(d, var, mode); });
}

int TarvikAddListOnceReadVar(TarvikContext *line, RW_VAR *var, int mode)
{
    return onInstance(line, 0, [=](Tarvik &d) { return entry::addOnceRead(d, var, mode); });
}

Protocol *TarvikComCommunication(TarvikContext *line)
{
    return onInstance(line, static_cast<Protocol *>(nullptr),
                      [](Tarvik &d) { return entry::communicate(d); });
}

RW_VAR *TarvikDataCom(TarvikContext *line, QByteArray *reply, int length)
{
    return onInstance(line, static_cast<RW_VAR *>(nullptr),
                      [=](Tarvik &d) { return entry::dataCom(d, reply, length); });
}

int TarvikGetRegisterData(TarvikContext *line, int areaType, QString &addrText, int station,
                          QByteArray *values, int count)
{
    return onInstance(line, 0, [&](Tarvik &d) {
        return entry::getData(d, areaType, addrText, station, values, count);
    });
}

int TarvikSetRegisterData(TarvikContext *line, QString &label, int areaType, QString &addrText,
                          int station, QByteArray *values, int count, int ownerKind, int ownerId)
{
    return onInstance(line, 0, [&](Tarvik &d) {
        return entry::setData(d, label, areaType, addrText, station, values, count, ownerKind,
                              ownerId);
    });
}

int TarvikGetRegisterQuality(TarvikContext *line, int areaType, QString &addrText, int station,
                             int count, RANGE_QUALITY *quality)
{
    return onInstance(line, 0, [&](Tarvik &d) {
        return entry::rangeQuality(d, areaType, addrText, station, nullptr, count, quality);
    });
}

int TarvikGetRegisterDataQuality(TarvikContext *line, int areaType, QString &addrText, int station,
                                 QByteArray *values, int count, RANGE_QUALITY *quality)
{
    if (!values)
        return 0;
    return onInstance(line, 0, [&](Tarvik &d) {
        return entry::rangeQuality(d, areaType, addrText, station, values, count, quality);
    });
}

int TarvikGetLinkStats(TarvikContext *line, int station, LINK_STATS *stats)
{
    return onInstance(line, 0, [=](Tarvik &d) { return entry::linkStats(d, station, stats); });
}

void TarvikResetLinkStats(TarvikContext *line)
{
    onInstance(line, [](Tarvik &d) { entry::resetLinkStats(d); });
}

void TarvikReportReplyTime(TarvikContext *line, int station, uint32_t time)
{
    onInstance(line, [=](Tarvik &d) { entry::reportReplyTime(d, station, time); });
}

int TarvikGetExchangeJournal(TarvikContext *line, JOURNAL_ENTRY *entries, int capacity)
{
    return onInstance(line, 0,
                      [=](Tarvik &d) { return entry::exchangeJournal(d, entries, capacity); });
}
}
