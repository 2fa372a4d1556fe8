// Fuzz target: the reply path. The input sets up one exchange state (a link
// or relay read of any area, a write, a one-shot read, another node's
// request, several stations) with arbitrary fields, then every further part
// of it is one reply, arbitrary bytes with an arbitrary length or a reply of
// the right form with arbitrary payload, handed to DataCom.
//
// Input: flags, settings, one request, its values, then replies:
//   flags   bit 0 relay, bit 1 multi-station, bits 2-4 how the request is
//           queued (7: one of each, the read list rebuilt from the input
//           before every request's reply, and a callback that calls the
//           entry points), bit 5 a second request of
//           another station, bit 6 callback registered, bit 7 the request is
//           another node's
//   block size, station, retry limit, area, address, count, owner kind,
//   rwFlag, values (for a request of many pieces, one more byte:
//   Input::modestCount); a second request likewise, with how it is queued
//   before that byte; then one reply per step (fuzz_replies.h).
#include "callback_checks.h"
#include "checked_call.h"
#include "fuzz_input.h"
#include "fuzz_replies.h"
#include "quality_model.h"

#include "core/instance/tarvik.h"
#include "tarvik.h"

#include <cstdint>
#include <limits>

namespace
{

constexpr int kMaxSteps = 2048;

const int kBlockSizes[] = {1,
                           2,
                           3,
                           4,
                           8,
                           16,
                           32,
                           64,
                           127,
                           128,
                           255,
                           256,
                           1024,
                           10000,
                           0,
                           -1,
                           std::numeric_limits<int>::max(),
                           std::numeric_limits<int>::min()};

int blockSize(fuzz::Input &in)
{
    const uint8_t b = in.byte();
    constexpr int n = int(sizeof kBlockSizes / sizeof kBlockSizes[0]);
    return b < 240 ? kBlockSizes[b % n] : in.number();
}

RW_VAR request(fuzz::Input &in, const COM_INFO &ci, bool remote, int serial)
{
    RW_VAR r;
    r.areaType = in.areaType();
    r.address = in.number();
    r.count = in.number();
    r.station = in.byte();
    r.ownerKind = in.number();
    r.ownerId = in.byte();
    r.rwFlag = in.below(4) == 3 ? in.number() : 0;
    r.relayMode = ci.relayMode;
    r.nodeId = remote ? ci.localNode + 1 : ci.localNode;
    r.aux1 = in.number();
    r.aux2 = in.number();
    r.label = QStringLiteral("r%1").arg(serial);
    r.addrText = fuzz::addressTextOf(r.areaType, r.address);
    r.data = in.bytes(in.byte());
    return r;
}

// The count of r once queued the way `how` says: requests of many pieces
// and replies of many thousands of characters are kept for one input in 16
// (Input::modestCount).
int modestCount(fuzz::Input &in, int how, const RW_VAR &r, int blockSize)
{
    switch (how) {
    case 1:
    case 4:
        return in.readCount(r.areaType, r.count, blockSize);
    case 0:
    case 2:
    case 5:
        return in.modestCount(r.count, fuzz::Input::kUsualPieces);
    default: // a screen write, alone or with one request of each kind
        return in.writeCount(r.areaType, r.count, blockSize);
    }
}

// Queues r the way `how` says, every call checked.
void queue(int how, RW_VAR r, const COM_INFO &ci)
{
    switch (how) {
    case 0: { // the read list, as the host may fill it directly
        fuzz::Call call("AddListReadVar");
        AddListReadVar(&r);
        call.endReadListAppend();
        break;
    }
    case 1: { // the read list, built from a screen variable
        VAR_ITEM item{};
        item.areaType = quint8(r.areaType);
        item.station = quint8(r.station);
        item.addrText = r.addrText;
        item.label = r.label;
        item.count = r.count;
        QList<VAR_ITEM *> items{&item};
        fuzz::Call call("ReCreatReadVarList");
        const int n = ReCreatReadVarList(&items);
        call.endReadListBuild(n);
        break;
    }
    case 2: { // a write, queued unconditionally
        r.rwFlag = 1;
        fuzz::Call call("AddListWriteVar");
        AddListWriteVar(&r, 1);
        call.endWriteEnqueue(r.label, 1);
        break;
    }
    case 3: { // a screen write sent to the controller
        const bool linkDown = commFailedNow(PLC_driver);
        fuzz::Call call("SetRegisterData");
        if (ci.writeMode != 2)
            call.allowWrite(r.areaType, r.address, r.count);
        const int n = SetRegisterData(r.label, r.areaType, r.addrText, r.station, &r.data, r.count,
                                      r.ownerKind, r.ownerId);
        call.allowWrite(r.areaType, r.address, r.count);
        call.endWriteEnqueue(r.label, 0);
        fuzz::quality_model::afterSetRegisterData(
            ci.multiStation != 0, ci.writeMode, linkDown, n, r.station, r.areaType,
            fuzz::expectedAddress(r.areaType, r.addrText), r.count, r.data);
        break;
    }
    case 4: { // a one-shot read, split into blocks
        const RW_VAR asked = r;
        fuzz::Call call("AddListOnceReadVar");
        AddListOnceReadVar(&r, 0);
        call.endOnceEnqueue(0, asked, ci.blockSize);
        break;
    }
    case 5: { // a one-shot read queued as it is
        fuzz::Call call("AddListOnceReadVar");
        AddListOnceReadVar(&r, 1);
        call.endOnceEnqueue(1, r, ci.blockSize);
        break;
    }
    default: { // one of each
        for (int h = 0; h <= 5; ++h) {
            RW_VAR copy = r;
            copy.label += QString::number(h);
            copy.station = r.station + h % 2;
            queue(h, copy, ci);
        }
        break;
    }
    }
}

// A new read list of up to two screen variables from the input (none: the
// list emptied), each with a label of its own.
int rebuilds = 0;

void rebuildReadList(fuzz::Input &in)
{
    const int n = in.below(3);
    VAR_ITEM items[2]{};
    QList<VAR_ITEM *> list;
    for (int i = 0; i < n; ++i) {
        VAR_ITEM &item = items[i];
        item.areaType = quint8(in.areaType());
        item.station = in.byte();
        item.addrText = fuzz::addressTextOf(item.areaType, in.number());
        item.label = QStringLiteral("b%1").arg(++rebuilds);
        // Short: a rebuild comes before every reply.
        item.count = in.modestCount(in.number(), 1);
        list.append(&item);
    }
    fuzz::Call call("ReCreatReadVarList");
    const int r = ReCreatReadVarList(&list);
    call.endReadListBuild(r);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::Input in(data, size);
    fuzz::beginInput();
    rebuilds = 0;
    COM_INFO &ci = fuzz::settings();

    const uint8_t flags = in.byte();
    ci.relayMode = flags & 1;
    ci.multiStation = (flags >> 1) & 1;
    ci.localNode = 1;
    ci.writeMode = 2;
    ci.callbackTag = 5;
    ci.blockSize = blockSize(in);
    ci.stationNo = in.byte();
    ci.retryLimit = in.below(4);
    // Queued kind 7 also has the callback call every entry point that takes
    // the list lock.
    fuzz::useCallback(flags & 0x40, ((flags >> 2) & 7) == 7);

    const int how = (flags >> 2) & 7;
    const bool remote = flags & 0x80;
    RW_VAR first = request(in, ci, remote, 0);
    first.count = modestCount(in, how, first, ci.blockSize);
    queue(how, first, ci);
    if (flags & 0x20) {
        RW_VAR second = request(in, ci, !remote, 1);
        const int secondHow = in.below(7);
        second.count = modestCount(in, secondHow, second, ci.blockSize);
        queue(secondHow, second, ci);
    }

    // Queued "one of each, rebuilt": before every request's reply the read
    // list is rebuilt from the input.
    const fuzz::BeforeReply hook = how == 7 ? rebuildReadList : nullptr;
    for (int step = 0; step < kMaxSteps && !in.atEnd(); ++step) {
        if (!fuzz::exchangeStep(in, hook))
            break;
        fuzz::quality_model::checkRecent();
    }
    fuzz::endInput();
    return 0;
}
