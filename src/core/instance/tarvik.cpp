// The driver instance and the registration entry points.
#include "core/instance/tarvik.h"

#include "core/instance/driver_lock.h"
#include "core/instance/entry_work.h"
#include "core/instance/instance_reset.h"
#include "lists/address_digits.h"
#include "tarvik.h"
#include "tarvik_internal.h"

Tarvik PLC_driver;

// Each array is as large as the area table says.
static_assert(sizeof(Tarvik::bitArea0) == areas::imageElements(0) &&
                  sizeof(Tarvik::bitArea1) == areas::imageElements(1) &&
                  sizeof(Tarvik::bitArea2) == areas::imageElements(2) &&
                  sizeof(Tarvik::bitArea3) == areas::imageElements(3) &&
                  sizeof(Tarvik::bitArea4) == areas::imageElements(4) &&
                  sizeof(Tarvik::bitArea5) == areas::imageElements(5) &&
                  sizeof(Tarvik::bitArea6) == areas::imageElements(6),
              "bit area arrays");
static_assert(sizeof(Tarvik::wordArea7) == 2 * areas::imageElements(7) &&
                  sizeof(Tarvik::wordArea8) == 2 * areas::imageElements(8) &&
                  sizeof(Tarvik::wordArea9) == 2 * areas::imageElements(9),
              "word area arrays");

// The host's local register settings (FlashLocalRegister). They stay outside
// the instance on purpose: they are exported data in their own right, which
// a host may read or write by name, and resetInstance leaves them alone.
int LB = 0;
int LW = 0;
int RWI = 0;

Tarvik::Tarvik()
    : comInfo(nullptr), image{
                            {{bitArea0, bitArea1, bitArea2, bitArea3, bitArea4, bitArea5, bitArea6},
                             {wordArea7, wordArea8, wordArea9}},
                            extendList,
                            extendIndex,
                            quality}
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
