// Faults a controller model injects into its replies on purpose, each kind
// with its own rate and its own seeded random stream, and counted by kind so
// that a test can prove a fault really happened.
#ifndef TARVIK_MODEL_FAULT_INJECTOR_H
#define TARVIK_MODEL_FAULT_INJECTOR_H

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QRandomGenerator>

#include <array>

class FaultInjector
{
  public:
    enum class Fault {
        NoReply,     // the reply is not sent at all
        Corrupt,     // one byte the driver checks (index 0, or 2 onward) is changed
        Short,       // the reply loses one or more bytes at its end
        Long,        // one to three extra bytes follow the reply
        BadChecksum, // the two check-sum characters are wrong (replies that have them)
        Delay,       // the reply is held back by delayMs() (only a line simulator waits)
    };
    static constexpr int kindCount = 6;

    // Stable lower-case names, as used in reports: "no_reply", "corrupt",
    // "short", "long", "bad_checksum", "delay".
    static const char *name(Fault fault);
    static QList<Fault> all();

    // Each reply suffers fault with probability rate (0 turns it off); the
    // decisions come from a random stream seeded with seed, so a run repeats.
    void set(Fault fault, double rate, quint32 seed);
    double rate(Fault fault) const;

    // The delay a Delay fault holds a reply back by; 500 ms unless set.
    void setDelayMs(int ms) { delay = ms; }
    int delayMs() const { return delay; }

    // The next `times` replies that the fault can hit suffer it whatever the
    // rates say (a check sum fault skips one-byte ACKs): for tests that need
    // one fault at one known reply. Forced faults come before random ones.
    void forceNext(Fault fault, int times = 1);

    // Applies the faults to one reply (at most one damaging fault, tried in the
    // order NoReply, Short, Long, Corrupt, BadChecksum; a delay independently)
    // and returns the delay to wait before sending, 0 for none. An empty reply
    // (the frame gets no answer anyway) is left alone and counts nothing.
    int apply(QByteArray &reply);

    int injected(Fault fault) const { return counts[index(fault)]; }
    int totalInjected() const;
    void resetCounts() { counts.fill(0); }

  private:
    struct Stream {
        double rate = 0.0;
        QRandomGenerator random;
    };

    static int index(Fault fault) { return static_cast<int>(fault); }
    bool decide(Fault fault);
    void damage(Fault fault, QByteArray &reply);
    bool applicable(Fault fault, const QByteArray &reply) const;

    std::array<Stream, kindCount> streams;
    std::array<int, kindCount> counts{};
    QList<Fault> forced;
    QRandomGenerator shaper{0x5eed}; // chooses positions and values of damage
    int delay = 500;
};

#endif
