// The driver instance and the registration entry points.
#include "core/tarvik.h"

#include "core/driver_lock.h"
#include "core/entry_work.h"
#include "core/instance_reset.h"
#include "lists/address_digits.h"
#include "tarvik.h"
#include "tarvik_internal.h"

// Defines the one shared driver state and lets the host fill it: communication record, callback
// and cyclic read entries. ComCommunication later works from that state, and yields no frame until
// a record is set.
Tarvik PLC_driver;

// The host's local register settings (FlashLocalRegister). They stay outside
// the instance on purpose: they are exported data in their own right, which
// a host may read or write by name, and resetInstance leaves them alone.
int LB = 0;
int LW = 0;
int RWI = 0;

Tarvik::Tarvik() : comInfo(nullptr)
{
    resetInstance(*this);
}

int appendToReadList(Tarvik &d, const RW_VAR &var)
{
    d.readList.append(var);
    return readListEntries(d);
}

namespace entry
{

void setComInfo(Tarvik &d, COM_INFO *info)
{
    d.comInfo = info;
    if (info) {
        info->hostWord10 = 0;
        info->hostWord13 = 0;
    }
}

void registerCallback(Tarvik &d, CallBackFunc func, int arg)
{
    d.callBack = func;
    d.callBackArg = arg;
}

int addRead(Tarvik &d, const RW_VAR *var)
{
    if (!var || insideHostCallback())
        return 0;
    DriverLock lock(d.listMutex);
    return appendToReadList(d, *var);
}

} // namespace entry

extern "C" {

void SetComInfo(COM_INFO *info)
{
    entry::setComInfo(PLC_driver, info);
}

void RegistCallBackFuncIntf(CallBackFunc func, int arg)
{
    entry::registerCallback(PLC_driver, func, arg);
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
    return entry::addRead(PLC_driver, var);
}

int PLCAddressChangeIntef(int areaType, QString *text)
{
    return text ? lists::convertedAddress(areaType, *text) : -1;
}
}
