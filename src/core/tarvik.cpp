// The driver instance and the registration entry points.
#include "core/tarvik.h"

#include "core/driver_lock.h"
#include "tarvik_internal.h"

#include <cstring>

// Defines the one shared driver state and lets the host fill it: communication record, callback
// and cyclic read entries. ComCommunication later works from that state, and yields no frame until
// a record is set.
Tarvik PLC_driver;

int LB = 0;
int LW = 0;
int RWI = 0;

Tarvik::Tarvik()
    : comInfo(nullptr), callBack(nullptr), callBackArg(0), source(100), writeRun(0), onceRun(0),
      cyclePos(0), commFailed(false), readListGeneration(0), exchangeReadGeneration(0)
{
    std::memset(bitArea0, 0, sizeof bitArea0);
    std::memset(bitArea1, 0, sizeof bitArea1);
    std::memset(bitArea2, 0, sizeof bitArea2);
    std::memset(bitArea3, 0, sizeof bitArea3);
    std::memset(bitArea4, 0, sizeof bitArea4);
    std::memset(bitArea5, 0, sizeof bitArea5);
    std::memset(bitArea6, 0, sizeof bitArea6);
    // sizeof gives bytes, not elements, so the 10000 words are cleared as 20000 bytes.
    std::memset(wordArea7, 0, sizeof wordArea7);
    std::memset(wordArea8, 0, sizeof wordArea8);
    std::memset(wordArea9, 0, sizeof wordArea9);
}

int appendToReadList(const RW_VAR &var)
{
    // Appending leaves readListGeneration alone, since the entries already there keep their order;
    // only a replaced list bumps it.
    PLC_driver.readList.append(var);
    return PLC_driver.readList.size();
}

extern "C" {

void SetComInfo(COM_INFO *info)
{
    // The pointer itself is kept, so the record must outlive its use here; null detaches it.
    PLC_driver.comInfo = info;
    if (info) {
        info->hostWord10 = 0;
        info->hostWord13 = 0;
    }
}

void RegistCallBackFuncIntf(CallBackFunc func, int arg)
{
    PLC_driver.callBack = func;
    PLC_driver.callBackArg = arg;
}

void FlashLocalRegister(int lb, int lw, int rwi)
{
    LB = lb;
    LW = lw;
    RWI = rwi;
}

int QueryFinishFlag()
{
    return 1;
}

int AddListReadVar(RW_VAR *var)
{
    // A refusal gives 0, distinct from success, which returns the new length, at least 1.
    if (!var || insideHostCallback())
        return 0;
    DriverLock lock(PLC_driver.listMutex);
    return appendToReadList(*var);
}

int PLCAddressChangeIntef(int areaType, QString *text)
{
    if (!text)
        return -1;
    return StringAddressToInt(areaType, *text);
}
}
