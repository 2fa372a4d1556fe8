/*
 * Checks an entry-point call by comparing the driver's state before and after it. A Call copies
 * the image, the queues and the head frame when it is constructed; allowWrite and allowStore then
 * widen the byte ranges that may differ, and an end method makes the comparison and stops the run
 * through fail at the first breach. The settings, the recorded callbacks and the frameWordsTouched
 * flag are shared by all calls, so calls are checked one at a time, and resetDriver puts the
 * driver and the settings back to a known start.
 */
#include "driver_checks.h"

#include "tarvik.h"

#include <QtCore/QHash>
#include <QtCore/QSet>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace fuzz
{

// Does not return. The message is flushed before the trap, because the trap ends the process
// without the stream clean-up of a normal exit.
void fail(const char *format, ...)
{
    std::fprintf(stderr, "\n*** invariant broken: ");
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
    std::fprintf(stderr, "\n");
    std::fflush(stderr);
    __builtin_trap();
}

bool tracing()
{
    // The environment is read on the first call only, so changing the variable later in the run
    // has no effect.
    static const bool on = std::getenv("TARVIK_FUZZ_TRACE") != nullptr;
    return on;
}

void trace(const char *format, ...)
{
    if (!tracing())
        return;
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
    std::fputc('\n', stderr);
}

namespace
{

constexpr int kEnq = 0x05;
constexpr int kStx = 0x02;
constexpr int kEot = 0x04;

// Indexed by area type 0..6 here and by area type - 7 below. linkCanWrite adds the request's byte
// offset to the base and requires the sum to fit in one byte.
const int kBitAreaBase[7] = {0xA0, 0x80, 0xA4, 0xB4, 0xC4, 0xE4, 0xEA};
const int kWordAreaBase[3] = {0x80, 0x00, 0x60};

// One area of the image as the checks see it, from the instance's members.
struct Area {
    const char *first = nullptr; // first byte of the array
    int elementSize = 0;         // 1 for bit areas, 2 for word areas
    int elements = 0;
    bool bits = false;
};

// The pointers lead into the live driver, not into a copy. An area type outside 0..9 leaves first
// null and elements 0, and allowWrite and allowStore test for that before they use the result.
Area areaOf(int areaType)
{
    Tarvik &d = PLC_driver;
    Area a;
    auto bitArea = [&a](const quint8 *p, int n) {
        a.first = reinterpret_cast<const char *>(p);
        a.elementSize = 1;
        // For a bit area an element is a byte holding eight bits, so n is a byte count, not a bit
        // count.
        a.elements = n;
        a.bits = true;
    };
    auto wordArea = [&a](const quint16 *p, int n) {
        a.first = reinterpret_cast<const char *>(p);
        a.elementSize = 2;
        a.elements = n;
    };
    switch (areaType) {
    case 0:
        bitArea(d.bitArea0, int(sizeof d.bitArea0));
        break;
    case 1:
        bitArea(d.bitArea1, int(sizeof d.bitArea1));
        break;
    case 2:
        bitArea(d.bitArea2, int(sizeof d.bitArea2));
        break;
    case 3:
        bitArea(d.bitArea3, int(sizeof d.bitArea3));
        break;
    case 4:
        bitArea(d.bitArea4, int(sizeof d.bitArea4));
        break;
    case 5:
        bitArea(d.bitArea5, int(sizeof d.bitArea5));
        break;
    case 6:
        bitArea(d.bitArea6, int(sizeof d.bitArea6));
        break;
    case 7:
        wordArea(d.wordArea7, int(sizeof d.wordArea7 / 2));
        break;
    case 8:
        wordArea(d.wordArea8, int(sizeof d.wordArea8 / 2));
        break;
    case 9:
        wordArea(d.wordArea9, int(sizeof d.wordArea9 / 2));
        break;
    default:
        break;
    }
    return a;
}

// The whole image, bitArea0 through the end of wordArea9: the arrays follow
// each other in this order, so a write past one area lands in the next.
const char *imageBegin()
{
    return reinterpret_cast<const char *>(PLC_driver.bitArea0);
}
// One past the last word of wordArea9, so imageEnd() - imageBegin() is the size in bytes that is
// cleared, copied and compared.
const char *imageEnd()
{
    return reinterpret_cast<const char *>(PLC_driver.wordArea9 + Tarvik::kSmallWordAreaWords);
}
// Start of the extendIndex member itself. Only the object's own bytes are compared, not data it
// keeps elsewhere.
const char *hashBegin()
{
    return reinterpret_cast<const char *>(&PLC_driver.extendIndex);
}

// Rounds toward minus infinity where plain division rounds toward zero: -1 gives -1 and not 0, -8
// gives -1, and -9 gives -2. Without this, bits just below address 0 would be counted as part of
// byte 0.
qint64 floorDiv8(qint64 a)
{
    return a >= 0 ? a / 8 : -((-a + 7) / 8);
}

// The settings block that resetDriver hands to SetComInfo. The checks also read the retry and
// frame counters back from it after a call.
COM_INFO theSettings;
// True after setSettingsWord has written word 11 or 12. While it is set, checkFrames does not
// compare the frame counters with sendQueue; the flag is cleared when a check finds that queue
// empty, when a new exchange is built, and by resetDriver.
bool frameWordsTouched = false;

// Callbacks recorded since the latest Call was constructed.
QVector<Callback> calls;

// Runs inside the driver's call, so a breach stops at the very callback that caused it. It may
// walk onceList without locking, because the first test has shown that the lock is already held;
// the owner's blocks must be out of that list before the owner is told.
void recordCallback(int tag, int ownerKind, int ownerId, int status)
{
    // The driver calls back with listMutex held.
    if (PLC_driver.listMutex.tryLock()) {
        PLC_driver.listMutex.unlock();
        fail("callback (%d, %d, %d) made without the list lock", ownerKind, ownerId, status);
    }
    FUZZ_CHECK(status == 1 || status == 2, "callback status %d", status);
    FUZZ_CHECK(tag == theSettings.callbackTag, "callback tag %d, settings say %d", tag,
               theSettings.callbackTag);
    for (const RW_VAR &v : qAsConst(PLC_driver.onceList))
        FUZZ_CHECK(v.ownerKind != ownerKind || v.ownerId != ownerId,
                   "owner (%d, %d) called back while a block of it is still queued", ownerKind,
                   ownerId);
    calls.append({tag, ownerKind, ownerId, status});
    trace("   callback (%d, %d) status %d", ownerKind, ownerId, status);
}

// Compares two characters with value as upper-case hex, high digit first: 0x3F matches "3F" but
// not "3f". The caller must make sure that at and at + 1 lie inside the frame.
bool hexPair(const QByteArray &f, int at, unsigned value)
{
    static const char hex[] = "0123456789ABCDEF";
    return f.at(at) == hex[(value >> 4) & 0xF] && f.at(at + 1) == hex[value & 0xF];
}

// Sum modulo 256. The cast to unsigned char keeps bytes from 0x80 up from being added as negative
// numbers where char is signed; 0xFF and 0x02 give 0x101, which is returned as 0x01.
unsigned byteSum(const QByteArray &f, int from, int to) // [from, to)
{
    unsigned sum = 0;
    for (int i = from; i < to; ++i)
        sum += static_cast<unsigned char>(f.at(i));
    return sum & 0xFFu;
}

// The size is tested first, so an empty frame is never indexed.
bool isProbe(const Protocol &p)
{
    return p.frame.size() == 1 && p.frame.at(0) == kEnq;
}

using OwnerKey = QPair<int, int>;

} // namespace

bool isResultCode(int code)
{
    if (code == 0 || code == 1 || code == 100)
        return true;
    // Each base admits the twelve codes after it and not the base itself: 11..22 pass for base 10,
    // while 10 and 23 do not.
    for (int base : {10, 40, 70, 110, 140, 170})
        if (code > base && code <= base + 12)
            return true;
    return false;
}

// Tests address and count against the one-byte fields of a link frame, in 64 bits so that doubling
// a large int cannot overflow. For area 7 the base is 0x80 = 128, so the highest address is 63
// (128 + 126 = 254) and the highest count 127. For a bit area only the address is limited here.
bool linkCanWrite(const RW_VAR &r)
{
    if (r.address < 0 || r.count < 0)
        return false;
    if (r.areaType >= 0 && r.areaType <= 6)
        return kBitAreaBase[r.areaType] + qint64(r.address) / 8 <= 0xFF;
    if (r.areaType >= 7 && r.areaType <= 9)
        return kWordAreaBase[r.areaType - 7] + 2 * qint64(r.address) <= 0xFF &&
               2 * qint64(r.count) <= 0xFF;
    return false;
}

bool linkCanRead(const RW_VAR &r)
{
    // The count of a bit-area read is in bytes, whereas a write counts bits, so only the read
    // needs this extra limit. For word areas linkCanWrite has already tested the byte count.
    if (r.areaType >= 0 && r.areaType <= 6)
        return linkCanWrite(r) && r.count <= 0xFF;
    return linkCanWrite(r);
}

// Only the count can rule out a relay read; neither the area type nor the address is looked at.
bool relayCanRead(const RW_VAR &r)
{
    return r.count >= 0 && r.count <= 0xFFFF;
}

qint64 expectedAddress(int areaType, const QString &text)
{
    if (areaType < 0 || areaType > 4)
        return text.toInt();
    const int n = text.size();
    if (n == 0)
        return -1;
    // QString::toInt yields 0 for text it cannot parse, so a last character that is no hex digit
    // counts as bit 0. "1A" gives 1 * 16 + 10 = 26.
    const qint64 bit = text.right(1).toInt(nullptr, 16);
    if (n == 1)
        return bit;
    const qint64 address = qint64(text.left(n - 1).toInt()) * 16 + bit;
    // The sum is kept in 64 bits so that a bit number beyond int can be recognised here instead of
    // wrapping.
    if (address > std::numeric_limits<int>::max() || address < std::numeric_limits<int>::min())
        return -1;
    return address;
}

// Registering a null function is how the callback is switched off; checkCallbacks then no longer
// demands that an owner is told.
void useCallback(bool on)
{
    RegistCallBackFuncIntf(on ? recordCallback : nullptr, 0);
    trace("-- callback %s", on ? "registered" : "none");
}

namespace
{

// Copies the fields that identify a request but not its value bytes, so a change to the data alone
// does not show in a comparison. The values are given by position and must stay in the order in
// which Entry declares its fields.
Snapshot takeSnapshot(const QList<RW_VAR> &list)
{
    Snapshot s;
    s.reserve(list.size());
    for (const RW_VAR &v : list)
        s.append({v.label, v.ownerKind, v.ownerId, v.rwFlag, v.nodeId, v.areaType, v.address,
                  v.station, v.count});
    return s;
}

// The last snapshot of one of the driver's queues and a shared copy of the
// list it was taken from: while the driver has not changed the list (it
// still shares the copy's data), the snapshot is handed out again, and
// comparing two equal snapshots is one pointer comparison.
struct QueueView {
    QList<RW_VAR> copy;
    Snapshot snap;
};

QueueView writeView;
QueueView onceView;

} // namespace

// Only writeList and onceList are cached, recognised by their address; any other list gets a new
// snapshot each time.
Snapshot snapshot(const QList<RW_VAR> &list)
{
    QueueView *view = &list == &PLC_driver.writeList  ? &writeView
                      : &list == &PLC_driver.onceList ? &onceView
                                                      : nullptr;
    if (!view)
        return takeSnapshot(list);
    // Holding view->copy keeps a second reference to the list's data, so Qt's implicit sharing
    // makes the driver detach before it modifies the list. Lost sharing therefore signals a
    // possible change, and the copy and the snapshot must be renewed together or later calls would
    // get a stale snapshot.
    if (!list.isSharedWith(view->copy)) {
        view->copy = list;
        view->snap = takeSnapshot(list);
    }
    return view->snap;
}

COM_INFO &settings()
{
    return theSettings;
}

void setSettingsWord(int word, int value)
{
    static_assert(sizeof(COM_INFO) == 19 * sizeof(int), "COM_INFO is words 0..18");
    if (word < 0 || word > 18)
        return;
    int *words = reinterpret_cast<int *>(&theSettings);
    words[word] = value;
    if (word == 11 || word == 12)
        frameWordsTouched = true;
}

bool frameWordsChanged()
{
    return frameWordsTouched;
}

// Brings the driver and the settings to a fixed start, so that an input does not depend on the one
// before it. The settings are zeroed before SetComInfo, so the driver is handed a cleared block,
// and no callback is registered afterwards.
void resetDriver()
{
    Tarvik &d = PLC_driver;
    d.readList.clear();
    d.writeList.clear();
    d.onceList.clear();
    d.sendQueue.clear();
    d.extendList.clear();
    d.extendIndex.clear();
    d.current = RW_VAR();
    // 100 is neither 1 nor 2, the values that endDataCom takes for a write and a one-shot
    // exchange.
    d.source = 100;
    d.writeRun = 0;
    d.onceRun = 0;
    d.cyclePos = 0;
    d.commFailed = false;
    // Clears all ten areas at once, which relies on the arrays lying next to each other from
    // bitArea0 to wordArea9.
    std::memset(d.bitArea0, 0, size_t(imageEnd() - imageBegin()));
    std::memset(&theSettings, 0, sizeof theSettings);
    frameWordsTouched = false;
    SetComInfo(&theSettings);
    useCallback(false);
}

// Must be constructed before the entry point runs, since everything read here is the "before" side
// of the checks. The image and the bytes of extendIndex are deep copies, and frameWordsTouched is
// saved because checkFrames may clear it before endDataCom asks for it.
Call::Call(const char *name)
    : name_(name), multiStation_(theSettings.multiStation != 0), relayMode_(theSettings.relayMode),
      localNode_(theSettings.localNode), writes_(snapshot(PLC_driver.writeList)),
      onces_(snapshot(PLC_driver.onceList)), readListSize_(PLC_driver.readList.size()),
      sendQueueSize_(PLC_driver.sendQueue.size()),
      head_(PLC_driver.sendQueue.isEmpty() ? nullptr : &PLC_driver.sendQueue.first()),
      source_(PLC_driver.source), frameWordsChanged_(frameWordsTouched),
      image_(imageBegin(), int(imageEnd() - imageBegin())),
      hashBytes_(hashBegin(), int(sizeof PLC_driver.extendIndex))
{
    // The driver may remove the head during the call. After that head_ serves only as a null test
    // and an address to compare, and the contents come from these copies.
    if (head_) {
        headFrame_ = head_->frame;
        headCopy_ = *head_;
    }
    calls.clear();
    // The guard avoids walking both queues and formatting their entries when nothing would be
    // printed.
    if (tracing()) {
        trace("-- %s: writes %d, once %d, read list %d, frames %d, source %d, retry %d/%d, "
              "frame %d/%d, multi %d, relay %d",
              name, writes_.size(), onces_.size(), readListSize_, sendQueueSize_, source_,
              theSettings.retryCount, theSettings.retryLimit, theSettings.frameIndex,
              theSettings.frameTotal, theSettings.multiStation, theSettings.relayMode);
        for (const Entry &e : qAsConst(onces_))
            trace("   once owner (%d, %d) node %d station %d area %d address %d count %d",
                  e.ownerKind, e.ownerId, e.nodeId, e.station, e.areaType, e.address, e.count);
        for (const Entry &e : qAsConst(writes_))
            trace("   write %s owner (%d, %d) station %d area %d address %d count %d",
                  qPrintable(e.label), e.ownerKind, e.ownerId, e.station, e.areaType, e.address,
                  e.count);
        if (head_)
            trace("   head frame %s replyLen %d, var node %d rw %d area %d address %d count %d",
                  headFrame_.left(32).toHex().constData(), headCopy_.replyLen, headCopy_.var.nodeId,
                  headCopy_.var.rwFlag, headCopy_.var.areaType, headCopy_.var.address,
                  headCopy_.var.count);
    }
}

// Turns a request's range into a half-open span of image bytes that checkImage will skip. In
// multi-station mode no span is added, so the image must then stay as it was. Bits 13..17 (address
// 13, count 5) give lo 1 and hi 3, which is bytes 1 and 2; words 10..12 give bytes 20 up to 26
// from the area's start.
void Call::allowWrite(int areaType, qint64 address, qint64 count)
{
    const Area a = areaOf(areaType);
    if (!a.first || count <= 0 || multiStation_)
        return;
    qint64 lo = address;
    qint64 hi = address + count; // address and count are ints: no overflow in 64 bits
    if (a.bits) {
        lo = floorDiv8(address);
        hi = floorDiv8(address + count - 1) + 1;
    }
    // The range is cut to the area, so a request running over its end does not excuse a change in
    // the next area. A range wholly outside leaves lo >= hi and allows nothing.
    lo = qMax<qint64>(lo, 0);
    hi = qMin<qint64>(hi, a.elements);
    if (lo >= hi)
        return;
    const qint64 base = a.first - imageBegin();
    allowed_.append({base + lo * a.elementSize, base + hi * a.elementSize});
}

// Derives the range from the payload length of the expected reply, which takes two characters per
// byte: a dataLen of 8 covers 4 bytes of a bit area or 2 words. A bit area is stored from the byte
// that holds the addressed bit, so address 13 starts at bit 8.
void Call::allowStore(const Protocol &head)
{
    const Area a = areaOf(head.var.areaType);
    if (!a.first || head.dataLen <= 0 || multiStation_)
        return;
    if (a.bits) {
        const qint64 first = floorDiv8(head.var.address);
        allowWrite(head.var.areaType, first * 8, qint64(head.dataLen / 2) * 8);
    } else {
        allowWrite(head.var.areaType, head.var.address, head.dataLen / 4);
    }
}

// Needs all allowWrite and allowStore calls to have been made already. The whole image is compared
// first, so the sorting and the gap search run only when something changed.
void Call::checkImage()
{
    const char *now = imageBegin();
    const char *was = image_.constData();
    const qint64 size = image_.size();
    if (std::memcmp(now, was, size_t(size)) != 0) {
        // Compare what lies outside the allowed ranges, gap by gap.
        QVector<Span> spans = allowed_;
        std::sort(spans.begin(), spans.end(),
                  [](const Span &a, const Span &b) { return a.lo < b.lo; });
        // An empty span at the end turns the bytes after the last allowed range into one more gap,
        // and makes the loop cover the whole image when no range is allowed.
        spans.append({size, size});
        qint64 from = 0;
        for (const Span &s : qAsConst(spans)) {
            // With spans [10, 14) and [12, 20) in 100 bytes, the gaps compared are 0..9 and
            // 20..99; the second span yields none, because from is already 14.
            const qint64 to = qMin(s.lo, size);
            if (to > from && std::memcmp(now + from, was + from, size_t(to - from)) != 0) {
                // memcmp has just reported a difference in this gap, so the search ends before its
                // end.
                qint64 i = from;
                while (now[i] == was[i])
                    ++i;
                // Name the area and element that changed.
                for (int t = 0; t <= 9; ++t) {
                    const Area a = areaOf(t);
                    const qint64 base = a.first - imageBegin();
                    if (i >= base && i < base + qint64(a.elements) * a.elementSize)
                        fail("%s changed area %d element %lld (image byte %lld) outside the "
                             "range it may change",
                             name_, t, (i - base) / a.elementSize, i);
                }
                fail("%s changed image byte %lld", name_, i);
            }
            // The larger end is kept because spans may overlap or lie inside one another; taking
            // s.hi alone could move from backwards into an allowed range.
            from = qMax(from, s.hi);
        }
    }
    // Applies in single-station mode only; in multi-station mode these bytes are left unchecked.
    if (!multiStation_)
        FUZZ_CHECK(std::memcmp(hashBegin(), hashBytes_.constData(), size_t(hashBytes_.size())) == 0,
                   "%s changed the bytes after the image in single-station mode", name_);
}

// Checks the frames now in sendQueue and, at its end, may clear frameWordsTouched, so code that
// needs the earlier value has to save it first.
void checkFrames()
{
    const QList<Protocol> &q = PLC_driver.sendQueue;
    FUZZ_CHECK(q.size() <= 2, "sendQueue holds %d frames", q.size());
    for (int i = 0; i < q.size(); ++i) {
        const Protocol &p = q.at(i);
        const QByteArray &f = p.frame;
        FUZZ_CHECK(p.sendLen == f.size(), "frame %d: sendLen %d, frame of %d bytes", i, p.sendLen,
                   f.size());
        FUZZ_CHECK(p.replyLen >= 0, "frame %d: replyLen %d", i, p.replyLen);
        FUZZ_CHECK(p.dataLen >= 0 && p.dataPos >= 0, "frame %d: dataPos %d dataLen %d", i,
                   p.dataPos, p.dataLen);
        // A frame that expects no payload may have any non-negative dataPos. The sum is taken in
        // 64 bits so that two large ints cannot wrap and pass.
        FUZZ_CHECK(p.dataLen == 0 || qint64(p.dataPos) + p.dataLen <= p.replyLen,
                   "frame %d: payload %d+%d beyond the reply of %d", i, p.dataPos, p.dataLen,
                   p.replyLen);
        if (q.size() == 2 && i == 0)
            FUZZ_CHECK(isProbe(p) && p.replyLen == 1, "first of two frames is not the probe");
        // The probe is a single byte without a checksum, so the layout tests below do not apply to
        // it.
        if (isProbe(p))
            continue;
        FUZZ_CHECK(!f.isEmpty(), "empty frame");
        // A link request: STX ... EOT and the sum from index 1 through the EOT.
        // A relay frame: its length's low byte first (which may be STX too)
        // and the sum of everything before the last byte.
        const int n = f.size();
        // The length test comes before the indexing from the end. The last two characters are the
        // sum in hex, with the EOT just before them; the leading STX is not part of the sum.
        const bool link = f.at(0) == kStx && n >= 11 && f.at(n - 3) == kEot &&
                          hexPair(f, n - 2, byteSum(f, 1, n - 2));
        // Here the sum is one binary byte. The frame length is reduced to its low byte for the
        // comparison, so a frame of 300 bytes starts with 300 - 256 = 44.
        const bool relay = n >= 22 && static_cast<unsigned char>(f.at(0)) == unsigned(n & 0xFF) &&
                           static_cast<unsigned char>(f.at(n - 1)) == byteSum(f, 0, n - 1);
        FUZZ_CHECK(link || relay, "malformed frame of %d bytes", n);
    }
    const COM_INFO &ci = theSettings;
    // The counters must leave exactly the frames still queued: total 2 and index 1 go with one
    // frame. The comparison makes no sense once the host side has written either word itself.
    if (!q.isEmpty() && !frameWordsTouched)
        FUZZ_CHECK(ci.frameTotal - ci.frameIndex == q.size(),
                   "frameTotal %d, frameIndex %d with %d frames queued", ci.frameTotal,
                   ci.frameIndex, q.size());
    // With no exchange under way the counters describe nothing, so a host write to them no longer
    // has to exempt later checks.
    if (q.isEmpty())
        frameWordsTouched = false;
}

// Compares the recorded callbacks with the owners that lost blocks between onces_ and onceAfter.
// An allowedStatus of 0 accepts either status. It works both ways: an owner that was told must
// have had blocks and have none left, and a local owner with none left must have been told.
void Call::checkCallbacks(const Snapshot &onceAfter, bool mayCallBack, int allowedStatus)
{
    FUZZ_CHECK(mayCallBack || calls.isEmpty(), "%s made %d callbacks", name_, calls.size());
    if (calls.isEmpty() && onceAfter == onces_)
        return;
    QHash<OwnerKey, int> before, after, told;
    QSet<OwnerKey> localGone;
    for (const Entry &e : qAsConst(onces_))
        ++before[OwnerKey(e.ownerKind, e.ownerId)];
    for (const Entry &e : onceAfter)
        ++after[OwnerKey(e.ownerKind, e.ownerId)];
    for (const Callback &c : qAsConst(calls)) {
        const OwnerKey o(c.ownerKind, c.ownerId);
        FUZZ_CHECK(allowedStatus == 0 || c.status == allowedStatus,
                   "%s called back owner (%d, %d) with status %d", name_, o.first, o.second,
                   c.status);
        FUZZ_CHECK(before.contains(o), "%s called back owner (%d, %d) that had nothing queued",
                   name_, o.first, o.second);
        FUZZ_CHECK(!after.contains(o), "owner (%d, %d) called back, still queued", o.first,
                   o.second);
        // The macro evaluates its condition once, so the increment inside it counts each callback
        // exactly once; a second one for the same owner makes the count 2 and fails.
        FUZZ_CHECK(++told[o] == 1, "%s called back owner (%d, %d) twice", name_, o.first, o.second);
    }
    // A local requester whose last block went is told.
    for (const Entry &e : qAsConst(onces_)) {
        const OwnerKey o(e.ownerKind, e.ownerId);
        if (e.nodeId == localNode_ && !after.contains(o))
            localGone.insert(o);
    }
    for (const OwnerKey &o : qAsConst(localGone)) {
        // Only owners one of whose local blocks went (not only another node's).
        int localBefore = 0;
        for (const Entry &e : qAsConst(onces_))
            localBefore +=
                e.ownerKind == o.first && e.ownerId == o.second && e.nodeId == localNode_;
        // Without a registered callback nobody can be told, so silence is accepted then.
        if (localBefore > 0 && PLC_driver.callBack)
            FUZZ_CHECK(told.contains(o),
                       "%s removed every block of local owner (%d, %d) without telling it", name_,
                       o.first, o.second);
    }
}

// For calls that must leave no trace. The write and one-shot queues are compared entry by entry,
// the read list and sendQueue only by their length.
void Call::endUntouched()
{
    checkImage();
    checkFrames();
    FUZZ_CHECK(snapshot(PLC_driver.writeList) == writes_, "%s changed the write queue", name_);
    FUZZ_CHECK(snapshot(PLC_driver.onceList) == onces_, "%s changed the one-shot queue", name_);
    FUZZ_CHECK(PLC_driver.readList.size() == readListSize_, "%s changed the read list", name_);
    FUZZ_CHECK(PLC_driver.sendQueue.size() == sendQueueSize_, "%s changed sendQueue", name_);
    FUZZ_CHECK(calls.isEmpty(), "%s made a callback", name_);
}

// In mode 1 exactly one write is added, whatever the queue length. In the other modes the call may
// replace waiting writes, append several or do nothing, and the queue limit applies.
void Call::endWriteEnqueue(const QString &label, int mode)
{
    checkImage();
    checkFrames();
    const Snapshot after = snapshot(PLC_driver.writeList);
    FUZZ_CHECK(after.size() >= writes_.size(), "%s shrank the write queue", name_);
    if (mode == 1) {
        FUZZ_CHECK(after.size() == writes_.size() + 1 && after.mid(0, writes_.size()) == writes_ &&
                       after.last().label == label,
                   "%s mode 1 did not append exactly one write", name_);
    } else {
        // Waiting writes stay, or are replaced in place by the new write of
        // the same range; the head is never touched.
        for (int i = 0; i < writes_.size(); ++i) {
            const Entry &was = writes_.at(i);
            const Entry &now = after.at(i);
            // Entries are compared by their snapshot fields, so a replacement that differs only in
            // its value bytes counts as unchanged.
            if (now == was)
                continue;
            FUZZ_CHECK(i > 0, "%s changed the head of the write queue", name_);
            FUZZ_CHECK(now.label == label && now.sameRange(was),
                       "%s replaced write %d by one of another range", name_, i);
        }
        for (int i = writes_.size(); i < after.size(); ++i)
            FUZZ_CHECK(after.at(i).label == label, "%s appended a foreign write", name_);
        // Mode 1 can take the queue past the limit, so a longer queue is accepted as long as it
        // does not grow: 1030 waiting writes may stay 1030, while 1020 may become at most 1024.
        FUZZ_CHECK(after.size() <= qMax(writes_.size(), kQueueLimit),
                   "%s grew the write queue to %d", name_, after.size());
    }
    FUZZ_CHECK(snapshot(PLC_driver.onceList) == onces_, "%s changed the one-shot queue", name_);
    FUZZ_CHECK(PLC_driver.readList.size() == readListSize_, "%s changed the read list", name_);
    FUZZ_CHECK(PLC_driver.sendQueue.size() == sendQueueSize_, "%s changed sendQueue", name_);
    FUZZ_CHECK(calls.isEmpty(), "%s made a callback", name_);
}

// Waiting reads must stay as an unchanged front part of the queue, so new blocks can only follow
// them. The tests on owner, size, alignment and duplicates apply outside mode 1.
void Call::endOnceEnqueue(int mode, int ownerKind, int ownerId, int blockSize)
{
    checkImage();
    checkFrames();
    const Snapshot after = snapshot(PLC_driver.onceList);
    FUZZ_CHECK(after.size() >= onces_.size() && after.mid(0, onces_.size()) == onces_,
               "%s changed waiting one-shot reads", name_);
    if (mode == 1) {
        FUZZ_CHECK(after.size() == onces_.size() + 1, "%s mode 1 did not append one read", name_);
    } else {
        FUZZ_CHECK(after.size() <= qMax(onces_.size(), kQueueLimit),
                   "%s grew the one-shot queue to %d", name_, after.size());
        // Keys of owner and range of every entry, to find a block queued twice.
        auto keyOf = [](const Entry &e) {
            const int fields[6] = {e.ownerKind, e.ownerId, e.station,
                                   e.areaType,  e.address, e.count};
            // The raw bytes of an int array contain no padding, so equal fields always give equal
            // keys. Label, node and rwFlag are left out: blocks that differ only in those count as
            // the same.
            return QByteArray(reinterpret_cast<const char *>(fields), int(sizeof fields));
        };
        QSet<QByteArray> waiting;
        // The keys of the waiting reads are needed only if something was appended, which spares
        // the work for a call that queued nothing.
        if (after.size() > onces_.size())
            for (const Entry &e : qAsConst(onces_))
                waiting.insert(keyOf(e));
        for (int i = onces_.size(); i < after.size(); ++i) {
            const Entry &e = after.at(i);
            FUZZ_CHECK(e.ownerKind == ownerKind && e.ownerId == ownerId,
                       "%s queued a block of another owner", name_);
            // A block size below 1 sets no usable bound, so the count is not judged then.
            FUZZ_CHECK(blockSize < 1 || (e.count >= 0 && e.count <= blockSize),
                       "%s queued a block of %d with block size %d", name_, e.count, blockSize);
            FUZZ_CHECK(e.areaType < 0 || e.areaType > 6 || e.address % 8 == 0,
                       "%s queued a bit block at bit %d", name_, e.address);
            // Not already waiting, neither before the call nor from this call.
            const QByteArray key = keyOf(e);
            FUZZ_CHECK(!waiting.contains(key), "%s queued a block twice", name_);
            waiting.insert(key);
        }
    }
    FUZZ_CHECK(snapshot(PLC_driver.writeList) == writes_, "%s changed the write queue", name_);
    FUZZ_CHECK(PLC_driver.readList.size() == readListSize_, "%s changed the read list", name_);
    FUZZ_CHECK(calls.isEmpty(), "%s made a callback", name_);
}

// Only the length of the read list is compared; the contents of the appended entry are not looked
// at.
void Call::endReadListAppend()
{
    checkImage();
    checkFrames();
    FUZZ_CHECK(PLC_driver.readList.size() == readListSize_ + 1, "%s did not append", name_);
    FUZZ_CHECK(snapshot(PLC_driver.writeList) == writes_, "%s changed the write queue", name_);
    FUZZ_CHECK(snapshot(PLC_driver.onceList) == onces_, "%s changed the one-shot queue", name_);
}

// Examines the finished list itself rather than its difference from the old one, since a rebuild
// may replace all of it. The return value must be the number of requests in the list.
void Call::endReadListBuild(int result)
{
    checkImage();
    checkFrames();
    const QList<RW_VAR> &list = PLC_driver.readList;
    FUZZ_CHECK(result == list.size(), "%s returned %d for %d requests", name_, result, list.size());
    const int b = theSettings.blockSize;
    QSet<QByteArray> seen;
    for (const RW_VAR &r : list) {
        const bool bits = r.areaType >= 0 && r.areaType <= 6;
        FUZZ_CHECK(r.rwFlag == 0 && r.ownerId == -1 && r.ownerKind == 0, "read list entry fields");
        FUZZ_CHECK(r.count >= 0, "read list entry of count %d", r.count);
        // A bit request counts bytes, and a run of 8 * b bits that starts inside a byte touches b
        // + 1 bytes, hence the one extra. Widening b first keeps b + 1 from overflowing.
        if (bits)
            FUZZ_CHECK(r.address % 8 == 0 && r.count <= qint64(b) + 1,
                       "bit request at %d of %d bytes, block size %d", r.address, r.count, b);
        else
            FUZZ_CHECK(r.count <= b, "request of %d words, block size %d", r.count, b);
        // In single-station mode every request must name a known area and the configured station.
        // In multi-station mode those are free, but no station, area, address and count may occur
        // together twice.
        if (!multiStation_) {
            FUZZ_CHECK(r.areaType >= 0 && r.areaType <= 9, "request of area %d", r.areaType);
            FUZZ_CHECK(r.station == theSettings.stationNo, "request of station %d", r.station);
        } else {
            const int fields[4] = {r.station, r.areaType, r.address, r.count};
            const QByteArray key(reinterpret_cast<const char *>(fields), int(sizeof fields));
            FUZZ_CHECK(!seen.contains(key), "request %d/%d/%d/%d twice in the read list", r.station,
                       r.areaType, r.address, r.count);
            seen.insert(key);
        }
    }
    FUZZ_CHECK(snapshot(PLC_driver.writeList) == writes_, "%s changed the write queue", name_);
    FUZZ_CHECK(snapshot(PLC_driver.onceList) == onces_, "%s changed the one-shot queue", name_);
    FUZZ_CHECK(calls.isEmpty(), "%s made a callback", name_);
}

// Handles two cases: with an exchange in progress the same frame must come back and nothing may
// move; otherwise the driver may have set aside requests that no frame can carry and started a new
// exchange. A request that is being sent stays in its queue until endDataCom sees the exchange
// end.
void Call::endComCommunication(const Protocol *frame)
{
    const QList<Protocol> &q = PLC_driver.sendQueue;
    FUZZ_CHECK(frame == (q.isEmpty() ? nullptr : &q.first()),
               "ComCommunication returned a frame that is not the head of sendQueue");
    // A write built now goes into the image: the range of the request built.
    if (!q.isEmpty() && PLC_driver.source == 1)
        allowWrite(q.last().var.areaType, q.last().var.address, q.last().var.count);
    // A new exchange: its builder has just set frameTotal and frameIndex.
    if (!head_ && !q.isEmpty())
        frameWordsTouched = false;
    checkImage();
    checkFrames();
    const Snapshot writes = snapshot(PLC_driver.writeList);
    const Snapshot onces = snapshot(PLC_driver.onceList);
    FUZZ_CHECK(PLC_driver.readList.size() == readListSize_, "%s changed the read list size", name_);

    if (head_) {
        // An exchange in progress: its frame again, nothing else.
        FUZZ_CHECK(frame == head_ && frame->frame == headFrame_,
                   "%s did not return the frame in progress", name_);
        FUZZ_CHECK(writes == writes_ && onces == onces_, "%s changed a queue mid-exchange", name_);
        FUZZ_CHECK(calls.isEmpty(), "%s made a callback mid-exchange", name_);
        return;
    }

    // Writes leave only from the head, and only when no frame can carry them.
    const int gone = writes_.size() - writes.size();
    FUZZ_CHECK(gone >= 0 && writes == writes_.mid(gone), "%s changed the write queue", name_);
    for (int i = 0; i < gone; ++i) {
        const Entry &e = writes_.at(i);
        // Only the three fields that linkCanWrite reads are filled in.
        RW_VAR r;
        r.areaType = e.areaType;
        r.address = e.address;
        r.count = e.count;
        FUZZ_CHECK(relayMode_ == 0 && !linkCanWrite(r),
                   "%s discarded a write a frame can carry (area %d, address %d, count %d)", name_,
                   e.areaType, e.address, e.count);
    }
    // One-shot reads leave with their owner when no frame can carry a block.
    FUZZ_CHECK(onces.size() <= onces_.size(), "%s grew the one-shot queue", name_);
    // j walks the new queue while the loop walks the old one. From A, B, C to A, C it matches A,
    // notes the owner of B as gone, then matches C and ends at 2, the new size. A changed order
    // leaves j short of the size.
    int j = 0;
    QSet<OwnerKey> goneOwners;
    for (const Entry &e : qAsConst(onces_)) {
        if (j < onces.size() && onces.at(j) == e) {
            ++j;
            continue;
        }
        goneOwners.insert(OwnerKey(e.ownerKind, e.ownerId));
    }
    FUZZ_CHECK(j == onces.size(), "%s reordered the one-shot queue", name_);
    // One block that cannot be framed is enough to justify losing others of the same owner, so all
    // of the owner's old blocks are searched. The limits are those of the link frame when
    // relayMode_ is 0 and of the relay read otherwise.
    for (const OwnerKey &o : qAsConst(goneOwners)) {
        bool unframable = false;
        for (const Entry &e : qAsConst(onces_)) {
            if (e.ownerKind != o.first || e.ownerId != o.second)
                continue;
            RW_VAR r;
            r.areaType = e.areaType;
            r.address = e.address;
            r.count = e.count;
            unframable = unframable || (relayMode_ == 0 ? !linkCanRead(r) : !relayCanRead(r));
        }
        FUZZ_CHECK(unframable, "%s discarded one-shot reads of (%d, %d) a frame can carry", name_,
                   o.first, o.second);
    }
    // No exchange ends here, so a callback can only report reads that were set aside, and those
    // carry status 2.
    checkCallbacks(onces, true, 2);
}

// Follows the result code through the possible outcomes: no exchange, a retry or a next frame, a
// finished request, or a drop. The checks before the frameWordsChanged_ test hold for all of them;
// those after it rely on the frame counters being the driver's own.
void Call::endDataCom(const RW_VAR *returned)
{
    Tarvik &d = PLC_driver;
    const COM_INFO &ci = theSettings;
    FUZZ_CHECK(returned == &d.current, "DataCom returned another record");
    const int code = returned->result;
    trace("   DataCom -> %d", code);
    FUZZ_CHECK(isResultCode(code), "DataCom returned code %d", code);
    FUZZ_CHECK(returned->data.isEmpty(), "DataCom returned value bytes");
    const bool localHead = head_ && headCopy_.var.nodeId == localNode_;
    // Only the reply to a read for the local node may be stored in the image. The copy of the head
    // is used because the driver may already have removed the original.
    if (head_ && localHead && headCopy_.var.rwFlag == 0)
        allowStore(headCopy_);
    checkImage();
    checkFrames();
    const Snapshot writes = snapshot(d.writeList);
    const Snapshot onces = snapshot(d.onceList);
    FUZZ_CHECK(d.readList.size() == readListSize_, "%s changed the read list size", name_);

    if (!head_) {
        FUZZ_CHECK(code == 1 && writes == writes_ && onces == onces_ && calls.isEmpty(),
                   "DataCom without an exchange did something");
        return;
    }
    const bool good = code == 1 || code == 100;
    // Success has two codes, 1 for a request of the local node and 100 for one of another node; a
    // code that fits the wrong kind fails here.
    FUZZ_CHECK(!good || code == (localHead ? 1 : 100), "code %d for a %s request", code,
               localHead ? "local" : "remote");
    // The end of an exchange is counted in the host's frameIndex and
    // frameTotal words; a host that changed them during the exchange has
    // taken that bookkeeping out of the driver's hands, so only the checks
    // above apply then.
    if (frameWordsChanged_)
        return;
    // Code 0 means the same frame will be sent again; a good code with frames left means one frame
    // was answered, as when the probe is followed by its request. In neither case may a request
    // leave its queue or an owner be told.
    if (code == 0 || (good && !d.sendQueue.isEmpty())) {
        // Retried, or the exchange goes on: the lists stay as they were.
        if (code == 0) {
            // The length alone would not show that another frame had taken the place of the failed
            // one, so the bytes are compared too.
            FUZZ_CHECK(d.sendQueue.size() == sendQueueSize_ &&
                           d.sendQueue.first().frame == headFrame_,
                       "a retried frame is not the one that failed");
            FUZZ_CHECK(ci.retryCount <= ci.retryLimit, "retryCount %d above retryLimit %d",
                       ci.retryCount, ci.retryLimit);
        } else {
            FUZZ_CHECK(d.sendQueue.size() == sendQueueSize_ - 1, "the answered frame stayed");
        }
        FUZZ_CHECK(writes == writes_ && onces == onces_ && calls.isEmpty(),
                   "%s moved on in a list before the exchange ended", name_);
        return;
    }
    FUZZ_CHECK(d.sendQueue.isEmpty(), "exchange ended with frames queued");

    if (good) {
        // The finished request leaves its queue; nothing else changes.
        if (source_ == 1 && !writes_.isEmpty()) {
            FUZZ_CHECK(writes == writes_.mid(1), "a finished write left the queue wrongly");
            FUZZ_CHECK(returned->label == writes_.first().label &&
                           returned->address == writes_.first().address,
                       "the host got another request than the finished write");
        } else {
            FUZZ_CHECK(writes == writes_, "a read exchange changed the write queue");
        }
        if (source_ == 2 && !onces_.isEmpty())
            FUZZ_CHECK(onces == onces_.mid(1), "a finished one-shot read left the queue wrongly");
        else
            FUZZ_CHECK(onces == onces_, "the exchange changed the one-shot queue");
        // The owner of a finished one-shot read is told status 1, and only when that was its last
        // block.
        checkCallbacks(onces, true, 1);
        return;
    }

    // Dropped: the write and one-shot queues are purged, of the failed station
    // in multi-station mode, all of them otherwise.
    FUZZ_CHECK(ci.retryCount == 0, "retryCount %d after a drop", ci.retryCount);
    const bool multi = ci.multiStation != 0;
    int j = 0;
    for (int i = 0; i < writes_.size(); ++i) {
        const Entry &e = writes_.at(i);
        // The write that was being sent is not accepted as a survivor: it has to go whatever its
        // station is. The others are matched in order with j, as in endComCommunication.
        if (j < writes.size() && writes.at(j) == e && !(i == 0 && source_ == 1)) {
            // Without multi-station mode any survivor fails this test; with it, a survivor must
            // belong to another station than the one that failed.
            FUZZ_CHECK(multi && e.station != returned->station,
                       "a write of the failed station survived the purge");
            ++j;
            continue;
        }
        FUZZ_CHECK((i == 0 && source_ == 1) || !multi || e.station == returned->station,
                   "the purge took a write of another station");
    }
    // An entry that was added or moved finds no partner in the walk, so j stops short of the new
    // size.
    FUZZ_CHECK(j == writes.size(), "the purge changed the write queue");
    j = 0;
    for (int i = 0; i < onces_.size(); ++i) {
        const Entry &e = onces_.at(i);
        if (j < onces.size() && onces.at(j) == e && !(i == 0 && source_ == 2)) {
            FUZZ_CHECK(multi && e.station != returned->station,
                       "a one-shot read of the failed station survived the purge");
            ++j;
        }
    }
    FUZZ_CHECK(j == onces.size(), "the purge changed the one-shot queue");
    // Owners whose last block went with the drop are told status 2, in contrast to status 1 after
    // a finished read.
    checkCallbacks(onces, true, 2);
}

} // namespace fuzz
