/*
 * Clears the one global driver in place, field by field, while holding both of its locks.
 */
#include "driver_reset.h"

#include "core/driver_lock.h"
#include "core/tarvik.h"

#include <cstring>

void resetDriver()
{
    Tarvik &d = PLC_driver;
    // Both locks are held until return. listMutex is taken before imageMutex, an order that other
    // code holding both must share, or the two could deadlock.
    DriverLock lists(d.listMutex);
    DriverLock image(d.imageMutex);
    d.readList.clear();
    d.writeList.clear();
    d.onceList.clear();
    d.sendQueue.clear();
    d.extendList.clear();
    // The index is cleared along with extendList; kept alone, it would still describe cells that
    // are gone.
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
    d.refusedOnceOwners.clear();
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
