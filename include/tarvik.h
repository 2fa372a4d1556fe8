// libTarvik: communication driver for the controller's serial link.
//
// This header is the host's contract: the records (tarvik_records.h) and the
// entry points, all with C linkage. The functions the library also exports
// with C++ linkage are declared in tarvik_internal.h.
//
// Set-up, in this order: SetComInfo, RegistCallBackFuncIntf,
// FlashLocalRegister, then ReCreatReadVarList (or AddListReadVar).
//
// Exchange loop, on one thread (the exchange thread):
//   Protocol *p = ComCommunication();          // null: nothing to send now
//   send p->sendLen bytes of p->frame, wait for p->replyLen bytes
//   RW_VAR *r = DataCom(&reply, received);     // received 0: nothing came
//   r->result: 0 = frame will be sent again, 1 / 100 = good, other = dropped
//
// Any other thread may call GetRegisterData, SetRegisterData,
// AddListWriteVar, AddListOnceReadVar and ReCreatReadVarList at any time.
//
// The callback runs on the exchange thread, from DataCom and also from
// ComCommunication (a one-shot read that cannot be framed, or that the queue
// could not take whole, is reported failed there), while the driver holds its
// list lock. Every entry point that would take that lock, called from inside
// the callback, returns at once with its refusal value and changes nothing:
//   ReCreatReadVarList                 0
//   AddListReadVar                     0
//   AddListWriteVar (either mode)      0
//   AddListOnceReadVar (either mode)   0, the record left as it was
//   SetRegisterData in write mode 2    0
//   ComCommunication                   null
//   DataCom                            null
// GetRegisterData, and SetRegisterData in the other write modes, take only
// the image lock and work from the callback too.
#ifndef TARVIK_H
#define TARVIK_H

#include "tarvik_records.h"

#include <QtCore/QList>

#include "tarvik_diagnostics.h"

extern "C" {

// Registration.
void SetComInfo(COM_INFO *info);
void RegistCallBackFuncIntf(CallBackFunc func, int arg);
void FlashLocalRegister(int lb, int lw, int rwi);
int QueryFinishFlag();
int AddListReadVar(RW_VAR *var);
int PLCAddressChangeIntef(int areaType, QString *text);

// Exchange.
Protocol *ComCommunication();
RW_VAR *DataCom(QByteArray *reply, int length);

// Request lists.
int ReCreatReadVarList(QList<VAR_ITEM *> *items);
int AddListWriteVar(RW_VAR *var, int mode);
int AddListOnceReadVar(RW_VAR *var, int mode);

// Data access.
int GetRegisterData(void *unused, int areaType, QString &addrText, int station,
                    QByteArray *values, int count);
int SetRegisterData(QString &label, int areaType, QString &addrText, int station,
                    QByteArray *values, int count, int ownerKind, int ownerId);
}

#endif
