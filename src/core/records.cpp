// The partial copy of a request that DataCom hands back to the host.
#include "tarvik_internal.h"

void passRetValue(const RW_VAR &source, RW_VAR &target)
{
    target.ownerKind = source.ownerKind;
    target.ownerId = source.ownerId;
    target.rwFlag = source.rwFlag;
    target.relayMode = source.relayMode;
    target.nodeId = source.nodeId;
    target.result = source.result;
    target.label = source.label;
    target.addrText = source.addrText;
    target.areaType = source.areaType;
    target.address = source.address;
    target.station = source.station;
    target.count = source.count;
    target.aux1 = source.aux1;
    target.aux2 = source.aux2;
    target.data.clear();
}
