// The partial copy of a request that DataCom hands back to the host.
#include "core/request_copy.h"
#include "tarvik_internal.h"

void passRetValue(const RW_VAR &source, RW_VAR &target)
{
    target.ownerKind = source.ownerKind;
    target.ownerId = source.ownerId;
    target.rwFlag = source.rwFlag;
    target.relayMode = source.relayMode;
    target.nodeId = source.nodeId;
    target.result = source.result;
    request_copy::share(target.label, source.label);
    request_copy::share(target.addrText, source.addrText);
    target.areaType = source.areaType;
    target.address = source.address;
    target.station = source.station;
    target.count = source.count;
    target.aux1 = source.aux1;
    target.aux2 = source.aux2;
    // clear() leaves the array null; when it is null already there is
    // nothing to do (compared inline: isNull() is a call into Qt).
    static const QByteArray null;
    if (!target.data.isSharedWith(null))
        target.data.clear();
}
