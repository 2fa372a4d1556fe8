// The callback the host registers with the driver. The driver calls it on
// the exchange thread while it holds its list lock (from DataCom, and from
// ComCommunication for a one-shot read it cannot frame), so it only records
// the call; the exchange loop takes the records after each driver call.
#ifndef TARVIK_HOST_DRIVER_CALLBACK_H
#define TARVIK_HOST_DRIVER_CALLBACK_H

#include <QtCore/QList>

struct CallbackEvent {
    int tag = 0;
    int ownerKind = 0;
    int ownerId = 0;
    int status = 0;
};

// The function to register with RegistCallBackFuncIntf. Every line gives
// its settings record a tag of its own (COM_INFO::callbackTag), which the
// driver passes as the first argument: the calls are kept apart by it.
void recordDriverCallback(int tag, int ownerKind, int ownerId, int status);

// The calls with that tag recorded since the last take, oldest first.
QList<CallbackEvent> takeDriverCallbacks(int tag);

#endif
