// The driver's entry points, found at run time with dlopen and dlsym: the
// host depends on the library's exported names only, never on its insides.
#ifndef TARVIK_HOST_DRIVER_API_H
#define TARVIK_HOST_DRIVER_API_H

#include "tarvik.h"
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

    // Loads the library and resolves every entry point above, and gives the
    // host's words (result_words.h) the library's TarvikResultText. On
    // failure the message names the library and every entry point that is
    // missing.
    bool load(const QString &path, QString *error);
    // Whether every entry point above was found.
    bool complete() const;

  private:
    void *handle = nullptr;
};

#endif
