/*
 * Decides for each non-empty reply whether to damage or delay it, and counts what was done.
 * apply() first asks each kind's own random stream, then gives the queued forced faults their
 * turn, and lets the random decisions damage the reply only if no forced fault did, so a reply
 * suffers at most one damaging fault. The shape of the damage comes from one shared generator with
 * a fixed seed, so it depends on the damage done before, whatever its kind.
 */
#include "fault_injector.h"

#include "link_text.h"

const char *FaultInjector::name(Fault fault)
{
    switch (fault) {
    case Fault::NoReply:
        return "no_reply";
    case Fault::Corrupt:
        return "corrupt";
    case Fault::Short:
        return "short";
    case Fault::Long:
        return "long";
    case Fault::BadChecksum:
        return "bad_checksum";
    case Fault::Delay:
        return "delay";
    }
    return "unknown";
}

QList<FaultInjector::Fault> FaultInjector::all()
{
    return {Fault::NoReply, Fault::Corrupt,     Fault::Short,
            Fault::Long,    Fault::BadChecksum, Fault::Delay};
}

void FaultInjector::set(Fault fault, double rate, quint32 seed)
{
    Stream &stream = streams[index(fault)];
    stream.rate = qBound(0.0, rate, 1.0);
    // Seeding restarts this kind's sequence, even when only the rate is meant to change.
    stream.random.seed(seed);
}

double FaultInjector::rate(Fault fault) const
{
    return streams[index(fault)].rate;
}

void FaultInjector::forceNext(Fault fault, int times)
{
    for (int i = 0; i < times; ++i)
        forced.append(fault);
}

int FaultInjector::totalInjected() const
{
    int total = 0;
    for (const int count : counts)
        total += count;
    return total;
}

bool FaultInjector::decide(Fault fault)
{
    Stream &stream = streams[index(fault)];
    // A kind at rate 0 draws nothing, so its stream stands still; at rate 1 every draw hits, since
    // generateDouble() stays below 1.
    if (stream.rate <= 0.0)
        return false;
    // Drawn for every reply, so one kind's decisions do not depend on another's.
    return stream.random.generateDouble() < stream.rate;
}

bool FaultInjector::applicable(Fault fault, const QByteArray &reply) const
{
    // Only replies that carry a check sum (all but the one-byte ACK) can have
    // a wrong one.
    if (fault == Fault::BadChecksum)
        return reply.size() >= 5;
    return true;
}

void FaultInjector::damage(Fault fault, QByteArray &reply)
{
    switch (fault) {
    case Fault::NoReply:
        reply.clear();
        break;
    case Fault::Short: {
        const int size = reply.size();
        // A longer reply keeps at least its first byte: 6 bytes lose 1 to 5. A one-byte ACK is
        // removed whole.
        const int cut = size > 1 ? 1 + static_cast<int>(shaper.bounded(size - 1)) : size;
        reply.chop(cut);
        break;
    }
    case Fault::Long: {
        const int extra = 1 + static_cast<int>(shaper.bounded(3));
        for (int i = 0; i < extra; ++i)
            reply.append(static_cast<char>(shaper.bounded(256)));
        break;
    }
    case Fault::Corrupt: {
        // Index 1 of a reply is never checked by the driver, so it is spared:
        // every corruption made here is one a careful host can see.
        int at = 0;
        if (reply.size() > 2) {
            // For 6 bytes the draw is 0 to 4, and the step past index 1 makes it 0, 2, 3, 4 or 5.
            at = static_cast<int>(shaper.bounded(reply.size() - 1));
            if (at >= 1)
                ++at;
        }
        // XOR with a value from 1 to 255 always changes the byte.
        const int flip = 1 + static_cast<int>(shaper.bounded(255));
        reply[at] = static_cast<char>(static_cast<unsigned char>(reply.at(at)) ^ flip);
        break;
    }
    case Fault::BadChecksum: {
        const int size = reply.size();
        const int good = linktext::byteSum(reply, 2, size - 2);
        // Adding 1 to 255 modulo 256 never comes back to the right sum: 0x34 can become 0x35, and
        // so on round to 0x33.
        const int wrong = (good + 1 + static_cast<int>(shaper.bounded(255))) & 0xFF;
        reply[size - 2] = linktext::hexDigit(wrong >> 4);
        reply[size - 1] = linktext::hexDigit(wrong);
        break;
    }
    case Fault::Delay:
        break;
    }
}

int FaultInjector::apply(QByteArray &reply)
{
    if (reply.isEmpty())
        return 0;

    static const Fault damaging[] = {Fault::NoReply, Fault::Short, Fault::Long, Fault::Corrupt,
                                     Fault::BadChecksum};
    // All decisions are drawn before any fault acts, so forced faults do not shift the random
    // sequences.
    bool wantDelay = decide(Fault::Delay);
    bool decided[kindCount] = {};
    for (const Fault fault : damaging)
        decided[index(fault)] = decide(fault);

    bool damaged = false;
    // A forced fault that cannot hit this reply (a check sum fault on the
    // one-byte ACK) waits for the next reply it can hit.
    while (!forced.isEmpty()) {
        const Fault fault = forced.first();
        if (fault == Fault::Delay) {
            forced.removeFirst();
            wantDelay = true;
            continue;
        }
        if (applicable(fault, reply)) {
            forced.removeFirst();
            damage(fault, reply);
            ++counts[index(fault)];
            damaged = true;
        }
        break;
    }
    for (const Fault fault : damaging) {
        if (damaged || reply.isEmpty())
            break;
        if (decided[index(fault)] && applicable(fault, reply)) {
            damage(fault, reply);
            ++counts[index(fault)];
            damaged = true;
        }
    }
    // A reply emptied by the damage above has nothing to hold back, so no delay is counted.
    if (wantDelay && !reply.isEmpty()) {
        ++counts[index(Fault::Delay)];
        return delay;
    }
    return 0;
}
