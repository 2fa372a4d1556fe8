/*
 * Builds replies for the frame the driver is waiting on and feeds them back through DataCom. Each
 * step asks ComCommunication for the frame, shapes a reply from that frame's replyLen, and hands
 * it over, with both calls wrapped in a Call. wellFormedReply takes its bytes from a callable, so
 * the fuzz input and a seeded generator share the same layout code. Damage and false lengths are
 * applied afterwards, in replyFromInput.
 */
#include "fuzz_replies.h"

#include "checked_call.h"

#include "core/tarvik.h"
#include "tarvik.h"

namespace fuzz
{

namespace
{

constexpr char kAck = 0x06;
constexpr char kEnq = 0x05;
constexpr char kEot = 0x04;
constexpr int kLongestReply = 1 << 19; // longer well-formed replies are not built

const char kHex[] = "0123456789ABCDEF";
const char kLowerHex[] = "0123456789abcdef";

bool isProbe(const Protocol &p)
{
    return p.frame.size() == 1 && p.frame.at(0) == kEnq;
}

// The two check-sum characters over r[2, size - 2) go into its last two bytes.
void putSum(QByteArray &r)
{
    // The summed range includes the EOT. In the shortest reply, 5 bytes, that is the only byte
    // counted and the sum reads "04".
    char *p = r.data();
    const int n = r.size();
    unsigned sum = 0;
    for (int i = 2; i < n - 2; ++i)
        sum += static_cast<unsigned char>(p[i]);
    p[n - 2] = kHex[(sum >> 4) & 0xF];
    p[n - 1] = kHex[sum & 0xF];
}

} // namespace

template <class Next> QByteArray wellFormedReply(const Protocol &head, Next &&next)
{
    if (isProbe(head))
        return QByteArray(1, kAck);
    // ACK, one character, EOT and two sum characters already take 5 bytes. A replyLen outside the
    // range gets at most 64 arbitrary bytes instead, and none when it is negative.
    if (head.replyLen < 5 || head.replyLen > kLongestReply) {
        QByteArray r(qBound(0, head.replyLen, 64), '\0');
        for (char &c : r)
            c = char(next());
        return r;
    }
    QByteArray r(head.replyLen, '\0');
    char *p = r.data();
    p[0] = kAck;
    p[1] = '0';
    const int body = head.replyLen - 5;
    const uint8_t style = next();
    char *out = p + 2;
    switch (style % 4) {
    case 0:
    case 1:
        for (int i = 0; i < body; ++i)
            out[i] = kHex[next() & 0xF];
        break;
    case 2:
        for (int i = 0; i < body; ++i)
            out[i] = kLowerHex[next() & 0xF];
        break;
    default:
        for (int i = 0; i < body; ++i) {
            // A payload EOT is replaced so that the reply's only EOT is the one closing the body.
            const uint8_t b = next();
            out[i] = char(b == kEot ? 'A' : b);
        }
        break;
    }
    p[2 + body] = kEot;
    putSum(r);
    return r;
}

QByteArray replyFromInput(const Protocol &head, Input &in, int *length)
{
    const uint8_t kind = in.byte();
    auto next = [&in] { return in.byte(); };
    switch (kind % 8) {
    case 0:
        *length = 0;
        return QByteArray();
    case 1: {
        // One byte of length, two when the kind's top bit is set.
        const int low = in.byte();
        const int n = (kind & 0x80) ? low | in.byte() << 8 : low;
        QByteArray r = in.bytes(n);
        *length = r.size();
        return r;
    }
    case 2: {
        QByteArray r = in.bytes(in.byte());
        *length = in.number();
        return r;
    }
    case 6: {
        QByteArray r = wellFormedReply(head, next);
        if (!r.isEmpty()) {
            // The unsigned remainder keeps a negative number inside the reply. Below, the forced
            // low bit makes the mask nonzero, so the byte is sure to change, and the sum is not
            // recomputed.
            const int at = int(quint32(in.number()) % quint32(r.size()));
            r[at] = char(r.at(at) ^ (in.byte() | 1));
        }
        *length = r.size();
        return r;
    }
    case 7: {
        QByteArray r = wellFormedReply(head, next);
        *length = in.number();
        // The length may disagree with the array. The top bit of kind cuts the array down to a
        // shorter length, but a longer one still exceeds it.
        if (kind & 0x80)
            r.truncate(qBound(0, *length, r.size()));
        return r;
    }
    default: {
        QByteArray r = wellFormedReply(head, next);
        *length = r.size();
        return r;
    }
    }
}

QByteArray goodReply(const Protocol &head, quint32 *seed)
{
    auto next = [seed] {
        *seed = *seed * 1664525u + 1013904223u;
        // The top byte is used because the low bits of such a generator repeat after few steps.
        // The advanced seed is left for the caller's next reply.
        return uint8_t(*seed >> 24);
    };
    // Style byte 0: upper-case hex digits, what a controller sends.
    bool first = true;
    return wellFormedReply(head, [&] {
        if (first) {
            first = false;
            return uint8_t(0);
        }
        return next();
    });
}

namespace
{

// One checked DataCom call for the frame at the head of sendQueue.
void answer(QByteArray *reply, int length)
{
    Call call("DataCom");
    const RW_VAR *r = DataCom(reply, length);
    call.endDataCom(r);
}

// One checked ComCommunication call.
const Protocol *nextFrame()
{
    Call call("ComCommunication");
    const Protocol *p = ComCommunication();
    call.endComCommunication(p);
    return p;
}

} // namespace

bool exchangeStep(Input &in, BeforeReply hook)
{
    const Protocol *p = nextFrame();
    if (!p)
        return false;
    if (hook && !isProbe(*p)) {
        // The hook may change the queue, so p must not be used after it. Its input bytes are read
        // before those of the reply.
        hook(in);
        // The frame in progress, again.
        p = nextFrame();
        if (!p)
            return false;
    }
    int length = 0;
    QByteArray reply = replyFromInput(*p, in, &length);
    // A host that received nothing may pass no array at all.
    answer(length == 0 && (in.byte() & 1) ? nullptr : &reply, length);
    return true;
}

bool answerProbe()
{
    const Protocol *p = nextFrame();
    if (!p)
        return false;
    if (isProbe(*p)) {
        QByteArray ack(1, kAck);
        answer(&ack, ack.size());
    }
    // With no probe at the head nothing was sent, and the request may already be next. After an
    // acknowledgement, the queue shows whether the driver moved on.
    return requestNext();
}

bool requestNext()
{
    const QList<Protocol> &q = PLC_driver.sendQueue;
    // Two queued frames mean the probe is still ahead. The size test also keeps first() off an
    // empty queue.
    return q.size() == 1 && !isProbe(q.first());
}

void goodExchanges(int n, quint32 seed)
{
    for (int i = 0; i < n; ++i) {
        const Protocol *p = nextFrame();
        if (!p)
            return;
        // Each pass answers one frame, so a probe and its request use up two of n. The seed
        // carries on from pass to pass, giving successive replies different bytes.
        QByteArray reply = goodReply(*p, &seed);
        answer(&reply, reply.size());
    }
}

} // namespace fuzz
