// Copying a request record into one that is reused from exchange to
// exchange (a queued frame's var, the exchange's own copy of its request).
#ifndef TARVIK_CORE_REQUEST_COPY_H
#define TARVIK_CORE_REQUEST_COPY_H

#include "tarvik_records.h"

namespace request_copy
{

// to = from for an implicitly shared text or byte array. A reused record
// usually holds the very array it is given again (the same read list entry,
// the probe and the request of one exchange, the empty data of every read):
// then nothing is done, where an assignment would count the reference up and
// down in two calls into Qt. Otherwise the inline copy and swap do the same
// as the assignment.
template <typename Shared> inline void share(Shared &to, const Shared &from)
{
    if (!to.isSharedWith(from))
        to = Shared(from);
}

// Whether a byte array is the null one (isNull()), compared inline:
// isNull() is a call into Qt, and a function-local static null array to
// compare with costs a check of its guard on every call, an acquire load
// and so a barrier on ARM.
inline bool isNullArray(QByteArray &a)
{
    return a.data_ptr() == QArrayData::sharedNull();
}

// Every field of a request but its texts and its data.
inline void copyNumbers(RW_VAR &to, const RW_VAR &from)
{
    to.ownerKind = from.ownerKind;
    to.ownerId = from.ownerId;
    to.rwFlag = from.rwFlag;
    to.relayMode = from.relayMode;
    to.nodeId = from.nodeId;
    to.result = from.result;
    to.areaType = from.areaType;
    to.address = from.address;
    to.station = from.station;
    to.count = from.count;
    to.aux1 = from.aux1;
    to.aux2 = from.aux2;
}

// to = from, field for field.
inline void copy(RW_VAR &to, const RW_VAR &from)
{
    copyNumbers(to, from);
    share(to.label, from.label);
    share(to.addrText, from.addrText);
    share(to.data, from.data);
}

// to = from but for its data, which is emptied: the copy DataCom hands the
// host (passRetValue).
inline void forReport(RW_VAR &to, const RW_VAR &from)
{
    copyNumbers(to, from);
    share(to.label, from.label);
    share(to.addrText, from.addrText);
    // clear() leaves the array null; when it is null already there is
    // nothing to do.
    if (!isNullArray(to.data))
        to.data.clear();
}

// to = from as forReport gives it (its data emptied), but with from's
// texts handed over rather than copied: from gets to's old texts. For a
// record that is not read again before it is overwritten (the exchange's
// request once DataCom has reported it), which saves counting each text's
// references up here and down there.
inline void handOver(RW_VAR &from, RW_VAR &to)
{
    copyNumbers(to, from);
    to.label.swap(from.label);
    to.addrText.swap(from.addrText);
    if (!isNullArray(to.data)) // forReport leaves it null
        to.data.clear();
}

} // namespace request_copy

#endif
