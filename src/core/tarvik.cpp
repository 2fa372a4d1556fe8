// The driver instance and the registration entry points.
#include "core/tarvik.h"

#include "core/driver_lock.h"
#include "core/instance_reset.h"
#include "tarvik_internal.h"

Tarvik PLC_driver;

int LB = 0;
int LW = 0;
int RWI = 0;

Tarvik::Tarvik() : comInfo(nullptr)
{
    resetInstance(*this);
}

int appendToReadList(const RW_VAR &var)
{
    PLC_driver.readList.append(var);
    return readListEntries(PLC_driver);
}

extern "C" {

void SetComInfo(COM_INFO *info)
{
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
