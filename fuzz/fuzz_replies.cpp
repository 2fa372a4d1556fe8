/*
 * Turns fuzz input, or a seeded number stream, into replies for the frame that ComCommunication
 * hands out, and passes them to DataCom. One template builds well-formed replies from whatever
 * byte source it is given, so random and good replies share the same framing. The exchange
 * functions fetch a frame first and answer it second, and they stop when no frame comes back.
 */
#include "fuzz_replies.h"

#include "checked_call.h"

#include "core/instance/tarvik.h"
#include "kit/replies.h"
#include "tarvik.h"

namespace fuzz
{

namespace
{

constexpr int kLongestReply = 1 << 19; // longer well-formed replies are not built

const char kHex[] = "0123456789ABCDEF";
const char kLowerHex[] = "0123456789abcdef";

} // namespace

template <class Next> QByteArray wellFormedReply(const Protocol &head, Next &&next)
{
    if (kit::isProbe(head))
        return QByteArray(1, linktext::ACK);
    if (head.replyLen < 5 || head.replyLen > kLongestReply) {
        // Lengths outside the framed range give at most 64 raw bytes: 4 gives 4, 600000 gives 64,
        // and a negative length gives an empty array.
        QByteArray r(qBound(0, head.replyLen, 64), '\0');
        for (char &c : r)
            c = char(next());
        return r;
    }
    QByteArray body(head.replyLen - 5, '\0');
    char *out = body.data();
    const int n = body.size();
    // The style is drawn before any body byte; goodReply relies on this order to select upper-case
    // hex with its first value.
    const uint8_t style = next();
    switch (style % 4) {
    case 0:
    case 1:
        for (int i = 0; i < n; ++i)
            out[i] = kHex[next() & 0xF];
        break;
    case 2:
        for (int i = 0; i < n; ++i)
            out[i] = kLowerHex[next() & 0xF];
        break;
    default:
        for (int i = 0; i < n; ++i) {
            const uint8_t b = next();
            // An EOT inside the body would look like the frame's own terminator.
            out[i] = char(b == linktext::EOT ? 'A' : b);
        }
        break;
    }
    return kit::framedReply(body);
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
        // low is read in its own statement because the operands of | have no fixed evaluation
        // order. Bytes 0x34 then 0x12 give 0x1234, or 4660.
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
            // The unsigned cast keeps the index in range for negative numbers: -1 with 10 bytes
            // gives 4294967295 % 10 = 5.
            const int at = int(quint32(in.number()) % quint32(r.size()));
            // The mask is odd, hence never zero, so the byte really changes.
            r[at] = char(r.at(at) ^ (in.byte() | 1));
        }
        *length = r.size();
        return r;
    }
    case 7: {
        QByteArray r = wellFormedReply(head, next);
        *length = in.number();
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
    // The top byte is used because the low bits of such a generator repeat after short periods.
    auto next = [seed] {
        *seed = *seed * 1664525u + 1013904223u;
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
    // The hook may change the queue, so the frame is fetched again afterwards instead of using the
    // old pointer.
    if (hook && !kit::isProbe(*p)) {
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
    if (kit::isProbe(*p)) {
        QByteArray ack(1, linktext::ACK);
        answer(&ack, ack.size());
    }
    return requestNext();
}

bool requestNext()
{
    // The size test comes first because first() needs a non-empty list.
    const QList<Protocol> &q = PLC_driver.sendQueue;
    return q.size() == 1 && !kit::isProbe(q.first());
}

void goodExchanges(int n, quint32 seed)
{
    // A probe and its request count as two of the n rounds; seed carries on from reply to reply.
    for (int i = 0; i < n; ++i) {
        const Protocol *p = nextFrame();
        if (!p)
            return;
        QByteArray reply = goodReply(*p, &seed);
        answer(&reply, reply.size());
    }
}

} // namespace fuzz
