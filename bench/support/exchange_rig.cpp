#include "support/exchange_rig.h"

#include "core/instance/tarvik.h"
#include "kit/driver_reset.h"
#include "kit/requests.h"
#include "kit/settings.h"
#include "tarvik.h"

#include <cstring>

namespace bench
{

namespace
{

constexpr int kWordArea = 7;
constexpr int kBitArea = 0;
constexpr int kWords = 32;
constexpr int kScreenItems = 8;
constexpr int kMaxFrames = 4; // an exchange has one or two frames; more means a fault

// A request of the rig's own (owner id -1) in the settings' link or relay
// mode.
RW_VAR request(int areaType, int address, int count, int rwFlag, const COM_INFO &ci)
{
    RW_VAR r = kit::requestFor(ci, areaType, address, count);
    r.rwFlag = rwFlag;
    r.relayMode = ci.relayMode;
    return r;
}

} // namespace

const char *kindName(ExchangeKind kind)
{
    switch (kind) {
    case ExchangeKind::LinkWordRead:
        return "link-read";
    case ExchangeKind::ScreenWordRead:
        return "screen-read";
    case ExchangeKind::LinkBitWrite:
        return "bit-write";
    case ExchangeKind::RelayWordRead:
        return "relay-read";
    }
    return "?";
}

bool kindFromName(const char *name, ExchangeKind *kind)
{
    for (ExchangeKind k : {ExchangeKind::LinkWordRead, ExchangeKind::ScreenWordRead,
                           ExchangeKind::LinkBitWrite, ExchangeKind::RelayWordRead}) {
        if (std::strcmp(name, kindName(k)) == 0) {
            *kind = k;
            return true;
        }
    }
    return false;
}

ExchangeRig::ExchangeRig(ExchangeKind kind, Interface through)
    : kind_(kind), info_(kit::usualSettings(kit::Writes::SentToController))
{
    kit::resetDriver();
    if (through == Interface::Context)
        line_ = TarvikCreate();
    info_.relayMode = kind == ExchangeKind::RelayWordRead ? 1 : 0;
    if (line_)
        TarvikSetComInfo(line_, &info_);
    else
        SetComInfo(&info_);
    if (kind == ExchangeKind::LinkBitWrite) {
        write_ = request(kBitArea, 0, 1, 1, info_);
        write_.data = QByteArray(1, 1);
    } else if (kind == ExchangeKind::ScreenWordRead) {
        // Eight 32-word items 4 words apart, as overlapping screen variables:
        // a merge of two would exceed the block size of 32, so the list holds
        // eight 32-word requests, each with its item's label and text. The
        // link frame's one-byte address reaches word 63 of area 7.
        screen_.resize(kScreenItems);
        for (int i = 0; i < kScreenItems; ++i) {
            VAR_ITEM &item = screen_[size_t(i)];
            item = VAR_ITEM{};
            item.areaType = kWordArea;
            item.station = quint8(info_.stationNo);
            item.addrText = QString::number(4 * i);
            item.label = QStringLiteral("screen item %1").arg(i);
            item.count = kWords;
            screenList_.append(&item);
        }
        if (line_)
            TarvikReCreatReadVarList(line_, &screenList_);
        else
            ReCreatReadVarList(&screenList_);
    } else {
        RW_VAR read = request(kWordArea, 0, kWords, 0, info_);
        if (line_)
            TarvikAddListReadVar(line_, &read);
        else
            AddListReadVar(&read);
    }
}

ExchangeRig::~ExchangeRig()
{
    if (line_)
        TarvikDestroy(line_);
    kit::resetDriver();
    SetComInfo(nullptr);
}

void ExchangeRig::prepareBatch()
{
    if (kind_ != ExchangeKind::LinkBitWrite)
        return;
    // With the read list empty, the scheduler pauses (returns null) after
    // five write exchanges and serves the write queue again at the next call.
    // Every batch's writes all finish, so the rig's own instance, whose queue
    // the rig cannot see, always has an empty queue here.
    if (line_)
        TarvikComCommunication(line_);
    else if (PLC_driver.writeList.isEmpty())
        ComCommunication();
    for (int i = 0; i < kBatch; ++i) {
        write_.address = i; // distinct bits: no write coalesces with another
        if (line_)
            TarvikAddListWriteVar(line_, &write_, 0);
        else
            AddListWriteVar(&write_, 0);
    }
}

bool ExchangeRig::runOne()
{
    lastFrames_ = 0;
    lastWireBytes_ = 0;
    for (int i = 0; i < kMaxFrames; ++i) {
        Protocol *p = ComCommunication();
        if (!p)
            return false;
        const QByteArray &reply = replies_.answer(*p);
        lastWireBytes_ += p->sendLen + reply.size();
        ++lastFrames_;
        // DataCom only reads the reply; the book's copy stays as it is.
        const RW_VAR *r = DataCom(const_cast<QByteArray *>(&reply), reply.size());
        if (PLC_driver.sendQueue.isEmpty())
            return r->result == 1 || r->result == 100;
    }
    return false;
}

bool ExchangeRig::runOneOnLine()
{
    lastFrames_ = 0;
    lastWireBytes_ = 0;
    for (int i = 0; i < kMaxFrames; ++i) {
        Protocol *p = TarvikComCommunication(line_);
        if (!p)
            return false;
        const QByteArray &reply = replies_.answer(*p);
        lastWireBytes_ += p->sendLen + reply.size();
        ++lastFrames_;
        const RW_VAR *r = TarvikDataCom(line_, const_cast<QByteArray *>(&reply), reply.size());
        // The rig cannot see its own instance's send queue: a good reply to
        // the exchange's last frame brings the frame index up to the
        // exchange's frames (the builders set both).
        if (info_.frameIndex == info_.frameTotal)
            return r->result == 1 || r->result == 100;
    }
    return false;
}

int exchangeStep(ReplyBook &replies)
{
    Protocol *p = ComCommunication();
    if (!p)
        return -1;
    const QByteArray &reply = replies.answer(*p);
    return DataCom(const_cast<QByteArray *>(&reply), reply.size())->result;
}

double wireNanoseconds(int bytes, int baud)
{
    return baud > 0 ? 1e9 * 10.0 * bytes / baud : 0.0;
}

} // namespace bench
