// Putting the driver instance into its state right after load.
//
// The constructor, the tests and the fuzzers all reset the instance with
// this one function. It is inline so that programs linking the shared
// library, which sees only the exported symbols, compile the same source.
#ifndef TARVIK_CORE_INSTANCE_RESET_H
#define TARVIK_CORE_INSTANCE_RESET_H

#include "core/instance/tarvik.h"

#include <cstring>

// Empty lists and queues, no callback, zeroed register image, fresh turn
// counters and list generations, no exchange under way, an empty write
// index, no rebuild begun, an empty journal, link statistics at zero and
// the exchange number at 0. Left as they are: comInfo, since the settings
// record belongs to the host, and the memory kept for reuse (d.kept,
// core/instance/kept_memory.h), which holds nothing a later call could see;
// releaseKeptMemory() frees it. Takes no lock; no other thread may use the
// instance meanwhile (a caller that shares it with threads it has stopped
// takes the locks around the call).
inline void resetInstance(Tarvik &d)
{
    d.readList.clear();
    d.writeList.clear();
    d.onceList.clear();
    d.sendQueue.clear();
    d.extendList.clear();
    d.extendIndex.clear();
    d.callBack = nullptr;
    d.callBackArg = 0;
    d.current = RW_VAR();
    d.source = 100;
    d.writeRun = 0;
    d.onceRun = 0;
    d.cyclePos = 0;
    d.commFailed = false;
    d.exchangeRequest = RW_VAR();
    d.readListGeneration = 0;
    d.exchangeReadGeneration = 0;
    d.refusedOnceOwners = QVector<QPair<int, int>>();
    d.exchangeRelay = false;
    d.quality.reset();
    d.writeIndex = lists::WriteIndex();
    d.rebuildsBegun.store(0, std::memory_order_relaxed);
    d.listedRebuild = 0;
    d.linkStats.clear();
    d.journal.clear();
    d.readAside.clear();
    d.mergedReads.reset();
    // The frame that was to lend its texts to exchangeRequest is gone with
    // sendQueue; a record made later at its address must not be taken for it.
    d.kept.frames.forgetLender();
    std::memset(d.bitArea0, 0, sizeof d.bitArea0);
    std::memset(d.bitArea1, 0, sizeof d.bitArea1);
    std::memset(d.bitArea2, 0, sizeof d.bitArea2);
    std::memset(d.bitArea3, 0, sizeof d.bitArea3);
    std::memset(d.bitArea4, 0, sizeof d.bitArea4);
    std::memset(d.bitArea5, 0, sizeof d.bitArea5);
    std::memset(d.bitArea6, 0, sizeof d.bitArea6);
    std::memset(d.wordArea7, 0, sizeof d.wordArea7);
    std::memset(d.wordArea8, 0, sizeof d.wordArea8);
    std::memset(d.wordArea9, 0, sizeof d.wordArea9);
}

// Frees the memory the instance keeps for reuse across a reset (d.kept),
// for a program that must then hold no memory of the requests before it:
// right after resetInstance, under the same conditions.
inline void releaseKeptMemory(Tarvik &d)
{
    d.kept.release();
}

#endif
