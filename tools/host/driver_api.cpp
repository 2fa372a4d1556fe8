#include "driver_api.h"

#include "result_words.h"

#include <dlfcn.h>

namespace
{

// Fn is deduced from the member, which takes its type from the driver's header. dlsym checks the
// name alone, so a library built with a different signature would still resolve.
template <typename Fn> void resolve(void *handle, const char *name, Fn *fn, QStringList *missing)
{
    *fn = reinterpret_cast<Fn>(dlsym(handle, name));
    if (!*fn)
        missing->append(QString::fromLatin1(name));
}

} // namespace

bool DriverApi::load(const QString &path, QString *error, bool withContexts)
{
    // The library stays loaded for the life of the process: its driver
    // instance keeps a pointer to the host's settings record.
    handle = dlopen(path.toLocal8Bit().constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        *error = QStringLiteral("cannot load the driver library %1: %2")
                     .arg(path, QString::fromLocal8Bit(dlerror()));
        return false;
    }
    QStringList missing;
    resolve(handle, "SetComInfo", &SetComInfo, &missing);
    resolve(handle, "RegistCallBackFuncIntf", &RegistCallBackFuncIntf, &missing);
    resolve(handle, "FlashLocalRegister", &FlashLocalRegister, &missing);
    resolve(handle, "PLCAddressChangeIntef", &PLCAddressChangeIntef, &missing);
    resolve(handle, "ComCommunication", &ComCommunication, &missing);
    resolve(handle, "DataCom", &DataCom, &missing);
    resolve(handle, "ReCreatReadVarList", &ReCreatReadVarList, &missing);
    resolve(handle, "AddListOnceReadVar", &AddListOnceReadVar, &missing);
    resolve(handle, "GetRegisterData", &GetRegisterData, &missing);
    resolve(handle, "SetRegisterData", &SetRegisterData, &missing);
    resolve(handle, "GetLinkStats", &GetLinkStats, &missing);
    resolve(handle, "ResetLinkStats", &ResetLinkStats, &missing);
    resolve(handle, "ReportReplyTime", &ReportReplyTime, &missing);
    resolve(handle, "GetExchangeJournal", &GetExchangeJournal, &missing);
    resolve(handle, "GetRegisterQuality", &GetRegisterQuality, &missing);
    resolve(handle, "GetRegisterDataQuality", &GetRegisterDataQuality, &missing);
    resolve(handle, "TarvikResultText", &TarvikResultText, &missing);
    if (withContexts) {
        Contexts &c = contexts;
        resolve(handle, "TarvikCreate", &c.Create, &missing);
        resolve(handle, "TarvikDestroy", &c.Destroy, &missing);
        resolve(handle, "TarvikSetComInfo", &c.SetComInfo, &missing);
        resolve(handle, "TarvikRegistCallBackFuncIntf", &c.RegistCallBackFuncIntf, &missing);
        resolve(handle, "TarvikComCommunication", &c.ComCommunication, &missing);
        resolve(handle, "TarvikDataCom", &c.DataCom, &missing);
        resolve(handle, "TarvikReCreatReadVarList", &c.ReCreatReadVarList, &missing);
        resolve(handle, "TarvikAddListOnceReadVar", &c.AddListOnceReadVar, &missing);
        resolve(handle, "TarvikSetRegisterData", &c.SetRegisterData, &missing);
        resolve(handle, "TarvikGetLinkStats", &c.GetLinkStats, &missing);
        resolve(handle, "TarvikResetLinkStats", &c.ResetLinkStats, &missing);
        resolve(handle, "TarvikReportReplyTime", &c.ReportReplyTime, &missing);
        resolve(handle, "TarvikGetExchangeJournal", &c.GetExchangeJournal, &missing);
        resolve(handle, "TarvikGetRegisterQuality", &c.GetRegisterQuality, &missing);
        resolve(handle, "TarvikGetRegisterDataQuality", &c.GetRegisterDataQuality, &missing);
    }
    if (!missing.isEmpty()) {
        *error = QStringLiteral("the driver library %1 lacks the entry point%2 %3")
                     .arg(path, missing.size() > 1 ? "s" : "", missing.join(", "));
        return false;
    }
    useResultText(TarvikResultText);
    return true;
}

bool DriverApi::complete() const
{
    return SetComInfo && RegistCallBackFuncIntf && FlashLocalRegister && PLCAddressChangeIntef &&
           ComCommunication && DataCom && ReCreatReadVarList && AddListOnceReadVar &&
           GetRegisterData && SetRegisterData && GetLinkStats && ResetLinkStats &&
           ReportReplyTime && GetExchangeJournal && GetRegisterQuality && GetRegisterDataQuality &&
           TarvikResultText;
}
