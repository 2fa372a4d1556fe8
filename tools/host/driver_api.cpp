#include "driver_api.h"

#include "result_words.h"

#include <dlfcn.h>

namespace
{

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

void DriverApi::setComInfo(COM_INFO *info) const
{
    line ? contexts.SetComInfo(line, info) : SetComInfo(info);
}

void DriverApi::registCallBack(CallBackFunc func, int arg) const
{
    line ? contexts.RegistCallBackFuncIntf(line, func, arg) : RegistCallBackFuncIntf(func, arg);
}

Protocol *DriverApi::comCommunication() const
{
    return line ? contexts.ComCommunication(line) : ComCommunication();
}

RW_VAR *DriverApi::dataCom(QByteArray *reply, int length) const
{
    return line ? contexts.DataCom(line, reply, length) : DataCom(reply, length);
}

int DriverApi::reCreatReadVarList(QList<VAR_ITEM *> *items) const
{
    return line ? contexts.ReCreatReadVarList(line, items) : ReCreatReadVarList(items);
}

int DriverApi::addListOnceReadVar(RW_VAR *var, int mode) const
{
    return line ? contexts.AddListOnceReadVar(line, var, mode) : AddListOnceReadVar(var, mode);
}

int DriverApi::setRegisterData(QString &label, int areaType, QString &addrText, int station,
                               QByteArray *values, int count, int ownerKind, int ownerId) const
{
    return line ? contexts.SetRegisterData(line, label, areaType, addrText, station, values, count,
                                           ownerKind, ownerId)
                : SetRegisterData(label, areaType, addrText, station, values, count, ownerKind,
                                  ownerId);
}

int DriverApi::getLinkStats(int station, LINK_STATS *stats) const
{
    return line ? contexts.GetLinkStats(line, station, stats) : GetLinkStats(station, stats);
}

void DriverApi::resetLinkStats() const
{
    line ? contexts.ResetLinkStats(line) : ResetLinkStats();
}

void DriverApi::reportReplyTime(int station, uint32_t time) const
{
    line ? contexts.ReportReplyTime(line, station, time) : ReportReplyTime(station, time);
}

int DriverApi::getExchangeJournal(JOURNAL_ENTRY *entries, int capacity) const
{
    return line ? contexts.GetExchangeJournal(line, entries, capacity)
                : GetExchangeJournal(entries, capacity);
}

int DriverApi::getRegisterQuality(int areaType, QString &addrText, int station, int count,
                                  RANGE_QUALITY *quality) const
{
    return line ? contexts.GetRegisterQuality(line, areaType, addrText, station, count, quality)
                : GetRegisterQuality(areaType, addrText, station, count, quality);
}

int DriverApi::getRegisterDataQuality(int areaType, QString &addrText, int station,
                                      QByteArray *values, int count, RANGE_QUALITY *quality) const
{
    return line ? contexts.GetRegisterDataQuality(line, areaType, addrText, station, values, count,
                                                  quality)
                : GetRegisterDataQuality(areaType, addrText, station, values, count, quality);
}
