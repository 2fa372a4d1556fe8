// The driver's entry points, found at run time with dlopen and dlsym: the
// host depends on the library's exported names only, never on its insides.
#ifndef TARVIK_HOST_DRIVER_API_H
#define TARVIK_HOST_DRIVER_API_H

#include "tarvik.h"
#include "tarvik_context.h"
#include "tarvik_diagnostics.h"
#include "tarvik_quality.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

struct DriverApi {
    decltype(&::SetComInfo) SetComInfo = nullptr;
    decltype(&::RegistCallBackFuncIntf) RegistCallBackFuncIntf = nullptr;
    decltype(&::FlashLocalRegister) FlashLocalRegister = nullptr;
    decltype(&::PLCAddressChangeIntef) PLCAddressChangeIntef = nullptr;
    decltype(&::ComCommunication) ComCommunication = nullptr;
    decltype(&::DataCom) DataCom = nullptr;
    decltype(&::ReCreatReadVarList) ReCreatReadVarList = nullptr;
    decltype(&::AddListOnceReadVar) AddListOnceReadVar = nullptr;
    decltype(&::GetRegisterData) GetRegisterData = nullptr;
    decltype(&::SetRegisterData) SetRegisterData = nullptr;
    // Link diagnostics (tarvik_diagnostics.h).
    decltype(&::GetLinkStats) GetLinkStats = nullptr;
    decltype(&::ResetLinkStats) ResetLinkStats = nullptr;
    decltype(&::ReportReplyTime) ReportReplyTime = nullptr;
    decltype(&::GetExchangeJournal) GetExchangeJournal = nullptr;
    // Value quality (tarvik_quality.h).
    decltype(&::GetRegisterQuality) GetRegisterQuality = nullptr;
    decltype(&::GetRegisterDataQuality) GetRegisterDataQuality = nullptr;
    // The words for a result code (tarvik_codes.h).
    decltype(&::TarvikResultText) TarvikResultText = nullptr;

    // The context interface (tarvik_context.h): a driver instance per line
    // beyond the first. Resolved by load() only when asked for.
    struct Contexts {
        decltype(&::TarvikCreate) Create = nullptr;
        decltype(&::TarvikDestroy) Destroy = nullptr;
        decltype(&::TarvikSetComInfo) SetComInfo = nullptr;
        decltype(&::TarvikRegistCallBackFuncIntf) RegistCallBackFuncIntf = nullptr;
        decltype(&::TarvikComCommunication) ComCommunication = nullptr;
        decltype(&::TarvikDataCom) DataCom = nullptr;
        decltype(&::TarvikReCreatReadVarList) ReCreatReadVarList = nullptr;
        decltype(&::TarvikAddListOnceReadVar) AddListOnceReadVar = nullptr;
        decltype(&::TarvikSetRegisterData) SetRegisterData = nullptr;
        decltype(&::TarvikGetLinkStats) GetLinkStats = nullptr;
        decltype(&::TarvikResetLinkStats) ResetLinkStats = nullptr;
        decltype(&::TarvikReportReplyTime) ReportReplyTime = nullptr;
        decltype(&::TarvikGetExchangeJournal) GetExchangeJournal = nullptr;
        decltype(&::TarvikGetRegisterQuality) GetRegisterQuality = nullptr;
        decltype(&::TarvikGetRegisterDataQuality) GetRegisterDataQuality = nullptr;
    } contexts;

    // Loads the library and resolves every entry point above (those of
    // the context interface only with withContexts), and gives the host's
    // words (result_words.h) the library's TarvikResultText. On failure the
    // message names the library and every entry point that is missing.
    bool load(const QString &path, QString *error, bool withContexts = false);
    // Whether every entry point of the legacy interface was found.
    bool complete() const;

    // The instance the calls below act on: null for the default one, which
    // they reach through the legacy entry points (a single line makes
    // exactly the calls it always made); otherwise one TarvikCreate() gave,
    // reached through the context interface.
    TarvikContext *line = nullptr;

    void setComInfo(COM_INFO *info) const;
    void registCallBack(CallBackFunc func, int arg) const;
    Protocol *comCommunication() const;
    RW_VAR *dataCom(QByteArray *reply, int length) const;
    int reCreatReadVarList(QList<VAR_ITEM *> *items) const;
    int addListOnceReadVar(RW_VAR *var, int mode) const;
    int setRegisterData(QString &label, int areaType, QString &addrText, int station,
                        QByteArray *values, int count, int ownerKind, int ownerId) const;
    int getLinkStats(int station, LINK_STATS *stats) const;
    void resetLinkStats() const;
    void reportReplyTime(int station, uint32_t time) const;
    int getExchangeJournal(JOURNAL_ENTRY *entries, int capacity) const;
    int getRegisterQuality(int areaType, QString &addrText, int station, int count,
                           RANGE_QUALITY *quality) const;
    int getRegisterDataQuality(int areaType, QString &addrText, int station, QByteArray *values,
                               int count, RANGE_QUALITY *quality) const;

  private:
    void *handle = nullptr;
};

// The calls, inline: code that only reads values (ValueWatch) needs no more
// of the loader than these.
inline void DriverApi::setComInfo(COM_INFO *info) const
{
    line ? contexts.SetComInfo(line, info) : SetComInfo(info);
}

inline void DriverApi::registCallBack(CallBackFunc func, int arg) const
{
    line ? contexts.RegistCallBackFuncIntf(line, func, arg) : RegistCallBackFuncIntf(func, arg);
}

inline Protocol *DriverApi::comCommunication() const
{
    return line ? contexts.ComCommunication(line) : ComCommunication();
}

inline RW_VAR *DriverApi::dataCom(QByteArray *reply, int length) const
{
    return line ? contexts.DataCom(line, reply, length) : DataCom(reply, length);
}

inline int DriverApi::reCreatReadVarList(QList<VAR_ITEM *> *items) const
{
    return line ? contexts.ReCreatReadVarList(line, items) : ReCreatReadVarList(items);
}

inline int DriverApi::addListOnceReadVar(RW_VAR *var, int mode) const
{
    return line ? contexts.AddListOnceReadVar(line, var, mode) : AddListOnceReadVar(var, mode);
}

inline int DriverApi::setRegisterData(QString &label, int areaType, QString &addrText, int station,
                                      QByteArray *values, int count, int ownerKind,
                                      int ownerId) const
{
    return line ? contexts.SetRegisterData(line, label, areaType, addrText, station, values, count,
                                           ownerKind, ownerId)
                : SetRegisterData(label, areaType, addrText, station, values, count, ownerKind,
                                  ownerId);
}

inline int DriverApi::getLinkStats(int station, LINK_STATS *stats) const
{
    return line ? contexts.GetLinkStats(line, station, stats) : GetLinkStats(station, stats);
}

inline void DriverApi::resetLinkStats() const
{
    line ? contexts.ResetLinkStats(line) : ResetLinkStats();
}

inline void DriverApi::reportReplyTime(int station, uint32_t time) const
{
    line ? contexts.ReportReplyTime(line, station, time) : ReportReplyTime(station, time);
}

inline int DriverApi::getExchangeJournal(JOURNAL_ENTRY *entries, int capacity) const
{
    return line ? contexts.GetExchangeJournal(line, entries, capacity)
                : GetExchangeJournal(entries, capacity);
}

inline int DriverApi::getRegisterQuality(int areaType, QString &addrText, int station, int count,
                                         RANGE_QUALITY *quality) const
{
    return line ? contexts.GetRegisterQuality(line, areaType, addrText, station, count, quality)
                : GetRegisterQuality(areaType, addrText, station, count, quality);
}

inline int DriverApi::getRegisterDataQuality(int areaType, QString &addrText, int station,
                                             QByteArray *values, int count,
                                             RANGE_QUALITY *quality) const
{
    return line ? contexts.GetRegisterDataQuality(line, areaType, addrText, station, values, count,
                                                  quality)
                : GetRegisterDataQuality(areaType, addrText, station, values, count, quality);
}

#endif
