// Fuzz target: the host API. The input is a sequence of entry-point calls
// with arbitrary arguments (area types, address texts, counts, stations,
// owners, modes), changes of the settings record's words between calls, and
// exchanges answered from the input, all on one thread as a host would
// interleave them; among them rebuilds of the read list between a probe's
// answer and the request's reply, and overlapping screen writes whose final
// values are compared on a model controller. Every call is checked
// (checked_call.h); screen reads are compared with the image itself.
//
// A second serial line runs beside it: an instance of its own
// (tarvik_context.h), made at the start of every input and destroyed at its
// end, with a settings record and a callback of its own. An operation byte
// chooses it; its calls (lists, screens, exchanges answered from the input,
// diagnostics, a destroy and re-create) must never change the default
// instance nor call the default's callback, and a destroyed context must be
// refused.
#include "callback_checks.h"
#include "checked_call.h"
#include "fuzz_input.h"
#include "fuzz_replies.h"
#include "quality_model.h"

#include "core/instance/tarvik.h"
#include "kit/replies.h"
#include "tarvik.h"
#include "tarvik_context.h"
#include "tarvik_internal.h"

#include <QtCore/QHash>
#include <QtCore/QSet>

#include <cstdint>
#include <limits>

namespace
{

constexpr int kMaxOps = 512;
constexpr int kMaxItems = 16;
// Exchanges answered well in a row by one operation: enough to serve a read
// list of kMaxItems requests, each with its probe, or to drain a queue a
// little; more make an input slow without reaching other states.
constexpr int kMaxGoodExchanges = 32;
constexpr int kMaxUnconditional = 2048; // mode 1 appends per input

using fuzz::Call;
using fuzz::Input;

int serial = 0;
int unconditional = 0;

QString nextLabel()
{
    return QStringLiteral("h%1").arg(++serial);
}

// Elements an area holds: bits of a bit area, words of a word area.
int areaUnits(int areaType)
{
    if (areaType >= 0 && areaType <= 4)
        return 4096;
    if (areaType == 5 || areaType == 6)
        return 256;
    if (areaType == 7)
        return 10000;
    if (areaType == 8 || areaType == 9)
        return 256;
    return 0;
}

int imageBit(int areaType, qint64 bit)
{
    static const quint8 *const areas[7] = {
        PLC_driver.bitArea0, PLC_driver.bitArea1, PLC_driver.bitArea2, PLC_driver.bitArea3,
        PLC_driver.bitArea4, PLC_driver.bitArea5, PLC_driver.bitArea6};
    if (bit < 0 || bit >= areaUnits(areaType))
        return 0;
    return (areas[areaType][bit / 8] >> (bit % 8)) & 1;
}

int imageWord(int areaType, qint64 word)
{
    static const quint16 *const areas[3] = {PLC_driver.wordArea7, PLC_driver.wordArea8,
                                            PLC_driver.wordArea9};
    if (word < 0 || word >= areaUnits(areaType))
        return 0;
    return areas[areaType - 7][word];
}

// A node other than the panel's own (the host may have set localNode to
// any value).
int otherNode(int localNode)
{
    return localNode == std::numeric_limits<int>::max() ? localNode - 1 : localNode + 1;
}

RW_VAR hostRequest(Input &in)
{
    const COM_INFO &ci = fuzz::settings();
    RW_VAR r;
    r.ownerKind = in.below(4) == 0 ? in.number() : in.below(13);
    r.ownerId = in.below(4) == 0 ? in.number() : in.below(8);
    r.rwFlag = in.below(8) == 0 ? in.number() : in.below(2);
    r.relayMode = ci.relayMode;
    r.nodeId = in.below(4) == 0 ? otherNode(ci.localNode) : ci.localNode;
    r.label = nextLabel();
    r.areaType = in.areaType();
    r.addrText = in.addressText(r.areaType);
    r.address = in.number();
    r.station = in.below(4) == 0 ? in.number() : in.below(4);
    // One request, whose reply grows with its count.
    r.count = in.modestCount(in.number(), Input::kUsualPieces);
    r.aux1 = in.number();
    r.aux2 = in.number();
    r.data = in.bytes(in.byte());
    return r;
}

void setRegister(Input &in)
{
    const COM_INFO &ci = fuzz::settings();
    QString label = nextLabel();
    const int area = in.areaType();
    QString text = in.addressText(area);
    const int station = in.below(4);
    const int low = in.byte();
    const int size = in.below(8) == 0 ? low | in.byte() << 8 : low; // up to 64 KiB now and then
    QByteArray values = in.bytes(size);
    int count = in.number();
    const int kind = in.below(13);
    const int id = in.below(8);
    if (ci.writeMode == 2)
        count = in.writeCount(area, count, ci.blockSize);

    const qint64 address = fuzz::expectedAddress(area, text);
    const int writesBefore = PLC_driver.writeList.size();
    const bool linkDown = commFailedNow(PLC_driver);
    Call call("SetRegisterData");
    if (address >= 0)
        call.allowWrite(area, address, count);
    const int r = SetRegisterData(label, area, text, station, &values, count, kind, id);
    call.endWriteEnqueue(label, 0);
    fuzz::quality_model::afterSetRegisterData(ci.multiStation != 0, ci.writeMode, linkDown, r,
                                              station, area, address, count, values);
    if (address < 0)
        FUZZ_CHECK(r == 0, "SetRegisterData of a bad address returned %d", r);
    else if (ci.writeMode != 2)
        FUZZ_CHECK(r == 1, "SetRegisterData to the image returned %d", r);
    else
        FUZZ_CHECK(r == 0 || r == PLC_driver.writeList.size(),
                   "SetRegisterData returned %d, the write queue holds %d", r,
                   PLC_driver.writeList.size());
    if (address < 0 || ci.writeMode != 2)
        FUZZ_CHECK(PLC_driver.writeList.size() == writesBefore, "SetRegisterData queued a write");
}

void getRegister(Input &in)
{
    const COM_INFO &ci = fuzz::settings();
    const int area = in.areaType();
    QString text = in.addressText(area);
    const int station = in.below(4);
    QByteArray out(in.byte(), char(0x5A)); // what the host's array held before
    const QByteArray before = out;
    // Reads of thousands of values, each looked up in the per-station image
    // in multi-station mode, are kept for one input in 16.
    const int count = in.modestCount(in.number(), 16);

    Call call("GetRegisterData");
    const int r = GetRegisterData(nullptr, area, text, station, &out, count);
    call.endUntouched();

    const qint64 address = fuzz::expectedAddress(area, text);
    FUZZ_CHECK(r == (address < 0 ? 0 : 1), "GetRegisterData returned %d for address %lld", r,
               address);
    const int units = areaUnits(area);
    if (address < 0 || count <= 0 || units == 0) {
        FUZZ_CHECK(out == before, "GetRegisterData changed the array without reading");
        return;
    }
    const bool bits = area <= 6;
    const qint64 n = qMin<qint64>(count, units); // values read
    const qint64 bytes = bits ? n : 2 * n;
    FUZZ_CHECK(out.size() >= bytes, "GetRegisterData gave %d bytes for %lld values", out.size(), n);
    FUZZ_CHECK(out.size() <= qMax<qint64>(before.size(), bits ? count : 2 * qint64(count)),
               "GetRegisterData grew the array beyond the values");
    for (qint64 i = bytes; i < before.size(); ++i)
        FUZZ_CHECK(out.at(int(i)) == before.at(int(i)), "GetRegisterData changed byte %lld", i);
    for (qint64 i = 0; i < n; ++i) {
        if (bits) {
            const int v = out.at(int(i));
            FUZZ_CHECK(v == 0 || v == 1, "bit %lld read as %d", i, v);
            if (ci.multiStation == 0)
                FUZZ_CHECK(v == imageBit(area, address + i), "bit %lld of area %d read wrong",
                           address + i, area);
        } else if (ci.multiStation == 0) {
            const int w = quint8(out.at(int(2 * i))) | quint8(out.at(int(2 * i + 1))) << 8;
            FUZZ_CHECK(w == imageWord(area, address + i), "word %lld of area %d read wrong",
                       address + i, area);
        }
    }
}

void buildReadList(Input &in)
{
    const int n = in.below(kMaxItems + 1);
    QVector<VAR_ITEM> storage(n);
    QList<VAR_ITEM *> items;
    for (VAR_ITEM &item : storage) {
        item.hostKind = in.byte();
        item.areaType = in.byte() < 230 ? quint8(in.below(10)) : in.byte();
        item.station = quint8(in.below(4));
        item.hostData = 0;
        item.addrText = in.addressText(item.areaType);
        item.label = nextLabel();
        item.count = in.readCount(item.areaType, in.number(), fuzz::settings().blockSize);
        items.append(in.below(16) == 0 ? nullptr : &item);
    }
    Call call("ReCreatReadVarList");
    const int r = ReCreatReadVarList(&items);
    call.endReadListBuild(r);
}

// Cells of the per-station image exist only inside the areas, once each.
// Cells are only ever appended, so each is checked once.
int cellsChecked = 0;
QSet<quint64> cellKeys;

void checkCells()
{
    const QList<EXTENDVAR> &cells = PLC_driver.extendList;
    QSet<quint64> &keys = cellKeys;
    int &checked = cellsChecked;
    FUZZ_CHECK(cells.size() >= checked, "the per-station image lost cells");
    for (; checked < cells.size(); ++checked) {
        const EXTENDVAR &c = cells.at(checked);
        const int units = areaUnits(c.areaType);
        FUZZ_CHECK(units > 0 && c.address >= 0 && c.address < units,
                   "cell of area %d at %d outside the area", c.areaType, c.address);
        FUZZ_CHECK(c.areaType >= 7 || c.address % 8 == 0, "bit cell at bit %d", c.address);
        FUZZ_CHECK(c.value.size() <= 4, "cell of %d bytes", c.value.size());
        // Station, area (0..9) and address (below 65536, checked above).
        const quint64 key =
            quint64(quint32(c.station)) << 32 | quint64(c.areaType) << 16 | quint64(c.address);
        FUZZ_CHECK(!keys.contains(key), "two cells for station %d area %d address %d", c.station,
                   c.areaType, c.address);
        keys.insert(key);
    }
}

void changeSettings(Input &in)
{
    const int word = in.below(19);
    const uint8_t how = in.byte();
    const int value = (how & 3) != 0 ? in.below(4) : in.number();
    fuzz::setSettingsWord(word, value);
}

// Entry points called before SetComInfo (or after a null record) do nothing.
void withoutSettings(Input &in)
{
    SetComInfo(nullptr);
    RW_VAR r = hostRequest(in);
    QString label = r.label;
    QString text = r.addrText;
    QByteArray values = r.data;
    {
        Call call("entry points without settings");
        FUZZ_CHECK(ComCommunication() == nullptr, "ComCommunication without settings");
        DataCom(&values, values.size());
        FUZZ_CHECK(GetRegisterData(nullptr, r.areaType, text, 0, &values, r.count) == 0,
                   "GetRegisterData without settings");
        FUZZ_CHECK(SetRegisterData(label, r.areaType, text, 0, &values, r.count, 0, 0) == 0,
                   "SetRegisterData without settings");
        FUZZ_CHECK(AddListOnceReadVar(&r, 0) == 0, "AddListOnceReadVar without settings");
        QList<VAR_ITEM *> none;
        FUZZ_CHECK(ReCreatReadVarList(&none) == 0, "ReCreatReadVarList without settings");
        call.endUntouched();
    }
    fuzz::quality_model::checkRefusals(false);
    SetComInfo(&fuzz::settings());
}

// Screen writes to the controller whose ranges overlap each other (and any
// write still queued), then good exchanges until all of them went out. On
// the controller, which applies the writes whose exchanges ended well in
// that order (exchange_log.h), every word or bit then holds the value the
// host wrote last. Addresses stay within a link frame's reach; a drop on the
// way, a write not queued or one still waiting at the end leaves nothing to
// compare.
int overlapSerial = 0;
constexpr int kMaxOverlapQueue = 16;
constexpr int kOverlapExchanges = 128; // frames: up to 40 writes with probes, reads between

void overlappingWrites(Input &in)
{
    // Behind a long queue the writes would not all go out in the exchanges
    // below.
    if (PLC_driver.writeList.size() > kMaxOverlapQueue)
        return;
    if (fuzz::settings().writeMode != 2)
        fuzz::setSettingsWord(16, 2);
    const int area = in.below(10);
    const bool bits = area <= 6;
    const int base = bits ? 8 * in.below(16) : in.below(49);
    const int station = in.below(4);
    const int writes = 2 + in.below(5);
    const int dropsBefore = fuzz::exchangesDropped();
    fuzz::takeWritesDone();
    QHash<int, int> last; // element of the area: the value the host wrote last
    int queuedStation = -1;
    for (int w = 0; w < writes; ++w) {
        const int address = base + in.below(4);
        const int count = 1 + in.below(4);
        QByteArray values;
        QVector<int> written;
        for (int i = 0; i < count; ++i) {
            const int v = bits ? in.byte() & 1 : 0xA000 + (++overlapSerial & 0xFFF);
            written.append(v);
            values.append(char(v & 0xFF));
            if (!bits)
                values.append(char(v >> 8));
        }
        QString label = QStringLiteral("ow%1").arg(++overlapSerial);
        QString text = fuzz::addressTextOf(area, address);
        const bool linkDown = commFailedNow(PLC_driver);
        Call call("SetRegisterData");
        call.allowWrite(area, address, count);
        const int r = SetRegisterData(label, area, text, station, &values, count, 1, 0);
        call.endWriteEnqueue(label, 0);
        fuzz::quality_model::afterSetRegisterData(fuzz::settings().multiStation != 0, 2, linkDown,
                                                  r, station, area, address, count, values);
        // Queued (whole) when an entry carries its label.
        for (const RW_VAR &v : qAsConst(PLC_driver.writeList)) {
            if (v.label == label) {
                queuedStation = v.station;
                for (int i = 0; i < count; ++i)
                    last[address + i] = written.at(i);
                break;
            }
        }
    }
    auto waiting = [] {
        for (const RW_VAR &v : qAsConst(PLC_driver.writeList))
            if (v.label.startsWith(QLatin1String("ow")))
                return true;
        return false;
    };
    for (int i = 0; i < kOverlapExchanges && waiting(); ++i)
        fuzz::goodExchanges(1, quint32(i));
    if (last.isEmpty() || waiting() || fuzz::exchangesDropped() != dropsBefore)
        return;
    QHash<int, int> controller;
    for (const fuzz::Entry &e : fuzz::takeWritesDone()) {
        if (e.station != queuedStation || e.areaType != area)
            continue;
        // Only the units the pattern wrote matter; other writes of the
        // area may lie anywhere and claim any count.
        const int values = bits ? e.data.size() : e.data.size() / 2;
        for (int i = 0; i < qMin(e.count, values); ++i) {
            const qint64 unit = qint64(e.address) + i;
            if (!last.contains(int(qBound<qint64>(-1, unit, 1 << 20))))
                continue;
            controller[int(unit)] = bits ? e.data.at(i) & 1
                                         : quint8(e.data.at(2 * i)) | quint8(e.data.at(2 * i + 1))
                                                                          << 8;
        }
    }
    for (auto it = last.constBegin(); it != last.constEnd(); ++it)
        FUZZ_CHECK(controller.value(it.key(), -1) == it.value(),
                   "area %d element %d of station %d ends with %d on the controller; the host "
                   "wrote %d last",
                   area, it.key(), queuedStation, controller.value(it.key(), -1), it.value());
}

// A rebuild of the read list inside an exchange: its probe answered well,
// then ReCreatReadVarList, then the request's reply from the input.
void rebuildMidExchange(Input &in)
{
    if (fuzz::answerProbe())
        fuzz::exchangeStep(in, buildReadList);
}

// The second line's instance and settings record.
TarvikContext *secondLine = nullptr;
COM_INFO secondSettings;
constexpr int kSecondTag = 77; // never the default instance's tag

void secondLineCallback(int tag, int, int, int status)
{
    FUZZ_CHECK(tag == secondSettings.callbackTag, "the second line's callback got tag %d", tag);
    FUZZ_CHECK(status == 1 || status == 2, "the second line's callback got status %d", status);
    // Inside any line's callback the list entry points of every line refuse.
    RW_VAR v;
    FUZZ_CHECK(TarvikAddListReadVar(TarvikDefault(), &v) == 0,
               "the default instance took a read inside the second line's callback");
    FUZZ_CHECK(TarvikComCommunication(secondLine) == nullptr,
               "the second line's ComCommunication ran inside its callback");
    FUZZ_CHECK(TarvikDestroy(secondLine) == 0, "the second line was destroyed by its callback");
}

// Made with settings of its own, which operations of the input change
// (the input's first bytes stay the default instance's settings).
void makeSecondLine()
{
    secondLine = TarvikCreate();
    FUZZ_CHECK(secondLine != nullptr, "TarvikCreate failed");
    secondSettings = COM_INFO();
    secondSettings.blockSize = 8;
    secondSettings.stationNo = 1;
    secondSettings.retryLimit = 1;
    secondSettings.localNode = 1;
    secondSettings.writeMode = 2;
    secondSettings.callbackTag = kSecondTag;
    TarvikSetComInfo(secondLine, &secondSettings);
    TarvikRegistCallBackFuncIntf(secondLine, secondLineCallback, 0);
}

// What a call on the second line must leave as it was on the default one.
struct DefaultState {
    int reads, writes, once, frames, cells;
    quint32 journal;
    quint32 replies[5];
    int result;
    bool operator==(const DefaultState &o) const
    {
        return reads == o.reads && writes == o.writes && once == o.once && frames == o.frames &&
               cells == o.cells && journal == o.journal && result == o.result &&
               std::equal(replies, replies + 5, o.replies);
    }
};

DefaultState defaultState()
{
    DefaultState s;
    s.reads = readListEntries(PLC_driver);
    s.writes = PLC_driver.writeList.size();
    s.once = PLC_driver.onceList.size();
    s.frames = PLC_driver.sendQueue.size();
    s.cells = PLC_driver.extendList.size();
    s.journal = PLC_driver.journal.newest.load(std::memory_order_relaxed);
    for (int k = 0; k < 5; ++k) {
        LINK_STATS st;
        PLC_driver.linkStats.of(k < 4 ? k : -1).read(st);
        s.replies[k] = st.goodReplies + st.noReply + st.wrongLength + st.rejected;
    }
    s.result = PLC_driver.current.result;
    return s;
}

void secondLineOp(Input &in)
{
    const DefaultState before = defaultState();
    fuzz::clearCallbacks();
    TarvikContext *const line = secondLine;
    switch (in.below(10)) {
    case 0: {
        QString label = nextLabel();
        const int area = in.areaType();
        QString text = in.addressText(area);
        QByteArray values = in.bytes(in.byte());
        const int count = in.writeCount(area, in.number(), qMax(1, secondSettings.blockSize));
        const int r = TarvikSetRegisterData(line, label, area, text, in.below(4), &values, count,
                                            in.below(13), in.below(8));
        FUZZ_CHECK(r >= 0 && r <= 1024, "TarvikSetRegisterData returned %d", r);
        break;
    }
    case 1: {
        const int area = in.areaType();
        QString text = in.addressText(area);
        QByteArray out;
        const int r = TarvikGetRegisterData(line, area, text, in.below(4), &out,
                                            in.modestCount(in.number(), 16));
        FUZZ_CHECK(r == 0 || r == 1, "TarvikGetRegisterData returned %d", r);
        RANGE_QUALITY q{};
        q.size = sizeof q;
        TarvikGetRegisterDataQuality(line, area, text, in.below(4), &out, 1 + in.below(64), &q);
        FUZZ_CHECK(q.state <= TARVIK_QUALITY_UNREAD, "quality state %u", q.state);
        break;
    }
    case 2: {
        RW_VAR r = hostRequest(in);
        const int n = TarvikAddListWriteVar(line, &r, in.below(2) == 0 ? 0 : 2);
        FUZZ_CHECK(n >= 1 && n <= 1024, "TarvikAddListWriteVar returned %d", n);
        break;
    }
    case 3: {
        RW_VAR r = hostRequest(in);
        r.count = in.readCount(r.areaType, r.count, qMax(1, secondSettings.blockSize));
        TarvikAddListOnceReadVar(line, &r, 0);
        break;
    }
    case 4: {
        RW_VAR r = hostRequest(in);
        r.count = in.readCount(r.areaType, r.count, qMax(1, secondSettings.blockSize));
        FUZZ_CHECK(TarvikAddListReadVar(line, &r) >= 1, "TarvikAddListReadVar took nothing");
        break;
    }
    case 5: {
        const int n = in.below(kMaxItems + 1);
        QVector<VAR_ITEM> storage(n);
        QList<VAR_ITEM *> items;
        for (VAR_ITEM &item : storage) {
            item.areaType = quint8(in.below(10));
            item.station = quint8(in.below(4));
            item.addrText = in.addressText(item.areaType);
            item.count =
                in.readCount(item.areaType, in.number(), qMax(1, secondSettings.blockSize));
            items.append(&item);
        }
        TarvikMergeStationReads(line, in.below(2));
        TarvikReCreatReadVarList(line, &items);
        break;
    }
    case 6: {
        // Exchanges, answered well or with bytes of the input.
        const int n = 1 + in.below(16);
        for (int i = 0; i < n; ++i) {
            const Protocol *p = TarvikComCommunication(line);
            if (!p)
                continue;
            QByteArray reply = in.below(4) == 0 ? in.bytes(in.byte()) : kit::goodReply(*p);
            const RW_VAR *r = TarvikDataCom(line, &reply, reply.size());
            FUZZ_CHECK(r != nullptr, "TarvikDataCom refused outside a callback");
            if (r && i == 0)
                TarvikReportReplyTime(line, r->station, in.u16());
        }
        break;
    }
    case 7: {
        LINK_STATS st;
        st.size = sizeof st;
        FUZZ_CHECK(TarvikGetLinkStats(line, in.below(5) - 1, &st) == int(sizeof st),
                   "TarvikGetLinkStats refused");
        JOURNAL_ENTRY entries[4];
        entries[0].size = sizeof(JOURNAL_ENTRY);
        const int n = TarvikGetExchangeJournal(line, entries, 4);
        FUZZ_CHECK(n >= 0 && n <= 4, "TarvikGetExchangeJournal returned %d", n);
        if (in.below(4) == 0)
            TarvikResetLinkStats(line);
        break;
    }
    case 8: {
        // A settings word of the second line's record.
        const int value = in.below(4);
        switch (in.below(6)) {
        case 0:
            secondSettings.blockSize = value;
            break;
        case 1:
            secondSettings.relayMode = value & 1;
            break;
        case 2:
            secondSettings.multiStation = value & 1;
            break;
        case 3:
            secondSettings.writeMode = value & 2;
            break;
        case 4:
            secondSettings.localNode = value;
            break;
        default:
            secondSettings.retryLimit = value;
            break;
        }
        break;
    }
    default: {
        // Destroyed and made again: the old context is refused from then on.
        TarvikContext *old = secondLine;
        FUZZ_CHECK(TarvikDestroy(old) == 1, "the second line was not destroyed");
        FUZZ_CHECK(TarvikComCommunication(old) == nullptr, "a destroyed line exchanged");
        RW_VAR r;
        FUZZ_CHECK(TarvikAddListReadVar(old, &r) == 0, "a destroyed line took a read");
        FUZZ_CHECK(TarvikDestroy(old) == 0, "a destroyed line was destroyed again");
        makeSecondLine();
        break;
    }
    }
    FUZZ_CHECK(defaultState() == before, "a call on the second line changed the default instance");
    FUZZ_CHECK(fuzz::callbacks().isEmpty(),
               "a call on the second line called the default instance's callback");
}

void oneOp(Input &in)
{
    switch (in.below(19)) {
    case 0:
    case 1:
        setRegister(in);
        break;
    case 2:
        getRegister(in);
        break;
    case 3: {
        RW_VAR r = hostRequest(in);
        int mode = in.below(3);
        if (mode == 1 && ++unconditional > kMaxUnconditional)
            mode = 0;
        Call call("AddListWriteVar");
        AddListWriteVar(&r, mode);
        call.endWriteEnqueue(r.label, mode);
        break;
    }
    case 4: {
        RW_VAR r = hostRequest(in);
        int mode = in.below(3);
        if (mode == 1 && ++unconditional > kMaxUnconditional)
            mode = 0;
        if (mode == 0)
            r.count = in.readCount(r.areaType, r.count, fuzz::settings().blockSize);
        const RW_VAR asked = r;
        Call call("AddListOnceReadVar");
        const int n = AddListOnceReadVar(&r, mode);
        call.endOnceEnqueue(mode, asked, fuzz::settings().blockSize);
        FUZZ_CHECK(n == 0 || n == PLC_driver.onceList.size(), "AddListOnceReadVar returned %d", n);
        break;
    }
    case 5: {
        RW_VAR r = hostRequest(in);
        Call call("AddListReadVar");
        AddListReadVar(&r);
        call.endReadListAppend();
        break;
    }
    case 6:
        buildReadList(in);
        break;
    case 7:
        changeSettings(in);
        break;
    case 8:
    case 9:
    case 10:
    case 11:
        fuzz::exchangeStep(in);
        break;
    case 12: {
        const int n = in.byte() % kMaxGoodExchanges;
        fuzz::goodExchanges(n, in.u16());
    } break;
    case 13: {
        const int area = in.areaType();
        QString text = in.addressText(area);
        const int r = PLCAddressChangeIntef(area, &text);
        FUZZ_CHECK(r == fuzz::expectedAddress(area, text), "address text parsed as %d", r);
        FUZZ_CHECK(QueryFinishFlag() == 1, "QueryFinishFlag");
        break;
    }
    case 14: {
        // Bit 1: the callback calls every entry point that takes the list lock.
        const uint8_t how = in.byte();
        fuzz::useCallback(how & 1, how & 2);
        SetComInfo(&fuzz::settings()); // again: only words 10 and 13 change
        FUZZ_CHECK(fuzz::settings().hostWord10 == 0 && fuzz::settings().hostWord13 == 0,
                   "SetComInfo kept words 10 and 13");
        break;
    }
    case 15:
        withoutSettings(in);
        break;
    case 16:
        rebuildMidExchange(in);
        break;
    case 18:
        secondLineOp(in);
        break;
    default:
        overlappingWrites(in);
        break;
    }
    checkCells();
    fuzz::quality_model::checkRecent();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Input in(data, size);
    fuzz::beginInput();
    serial = 0;
    overlapSerial = 0;
    unconditional = 0;
    cellsChecked = 0;
    cellKeys.clear();
    COM_INFO &ci = fuzz::settings();
    ci.blockSize = 1 + in.below(64);
    ci.stationNo = in.below(4);
    ci.retryLimit = in.below(4);
    ci.multiStation = in.below(2);
    ci.relayMode = in.below(2);
    ci.localNode = 1;
    ci.writeMode = 2 * in.below(2);
    ci.callbackTag = 9;
    fuzz::useCallback(true);
    makeSecondLine();
    for (int op = 0; op < kMaxOps && !in.atEnd(); ++op)
        oneOp(in);
    FUZZ_CHECK(TarvikDestroy(secondLine) == 1, "the second line was not destroyed");
    fuzz::quality_model::checkRefusals(true);
    fuzz::endInput();
    cellKeys.clear();
    return 0;
}
