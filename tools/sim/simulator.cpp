#include "simulator.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QJsonObject>
#include <QtCore/QSocketNotifier>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <sys/prctl.h>
#include <sys/timerfd.h>
#include <unistd.h>

namespace
{

// Longest paced wait slept in place rather than left to the timer.
constexpr qint64 kInlinePaceNs = 20000000;
// A sleep or a timer ends some tens of microseconds late on a busy machine,
// as long as a character takes at 230400 baud: a paced reply is waited for
// until this close to its time, and the rest is spun.
constexpr qint64 kSpinNs = 60000;

void sleepNs(qint64 ns)
{
    if (ns <= 0)
        return;
    timespec t{time_t(ns / 1000000000), long(ns % 1000000000)};
    while (::clock_nanosleep(CLOCK_MONOTONIC, 0, &t, &t) == EINTR) {
    }
}

} // namespace

Simulator::Simulator(ControllerModel &model, LineEndpoint &line, const SimBehaviour &behaviour)
    : model(model), line(line), behaviour(behaviour), assembler(model.relayEnabled())
{
    gapTimer.setSingleShot(true);
    QObject::connect(&gapTimer, &QTimer::timeout, [this] {
        const int dropped = assembler.expire();
        if (dropped > 0 && this->behaviour.trace)
            std::fprintf(stderr, "tarvik-sim: dropped %d bytes of an unfinished frame\n", dropped);
    });
    QObject::connect(&tickTimer, &QTimer::timeout,
                     [this] { this->behaviour.live.tick(this->model); });
}

Simulator::~Simulator()
{
    delete notifier;
    delete sendNotifier;
    if (sendTimerFd >= 0)
        ::close(sendTimerFd);
}

void Simulator::start()
{
    // Paced replies are due to the microsecond; the kernel's default slack
    // of 50 us on the timer would add up to that much to every one of them.
    ::prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
    clock.start();
    notifier = new QSocketNotifier(line.fd(), QSocketNotifier::Read);
    QObject::connect(notifier, &QSocketNotifier::activated, [this] { readLine(); });
    sendTimerFd = ::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    if (sendTimerFd >= 0) {
        sendNotifier = new QSocketNotifier(sendTimerFd, QSocketNotifier::Read);
        QObject::connect(sendNotifier, &QSocketNotifier::activated, [this] {
            quint64 expirations = 0;
            const ssize_t got = ::read(sendTimerFd, &expirations, sizeof expirations);
            (void)got; // a spurious wake-up only looks at the queue early
            sendDue();
        });
    }
    if (!behaviour.live.counters.isEmpty() || !behaviour.live.toggles.isEmpty())
        tickTimer.start(qMax(1, behaviour.tickMs));
}

void Simulator::readLine()
{
    QByteArray bytes;
    const qint64 arrivedNs = clock.nsecsElapsed();
    if (!line.readAvailable(&bytes)) {
        std::fprintf(stderr, "tarvik-sim: the line failed; stopping\n");
        notifier->setEnabled(false);
        failed = true;
        QCoreApplication::quit();
        return;
    }
    if (bytes.isEmpty())
        return;
    if (behaviour.trace)
        trace("<-", bytes, QString());
    for (const QByteArray &frame : assembler.feed(bytes))
        handleFrame(frame, arrivedNs);
    if (assembler.hasPartialFrame())
        gapTimer.start(qMax(1, behaviour.gapMs));
    else
        gapTimer.stop();
}

void Simulator::handleFrame(const QByteArray &frame, qint64 arrivedNs)
{
    // The frame is taken apart a second time only for the trace.
    const ControllerModel::Frame kind =
        behaviour.trace ? model.classify(frame) : ControllerModel::Frame::Invalid;
    const int before = model.faults().totalInjected();
    const ControllerModel::Reply reply = model.respond(frame);
    if (behaviour.trace) {
        QString note = QString::fromLatin1(ControllerModel::name(kind));
        if (model.faults().totalInjected() != before)
            note += QStringLiteral(", fault injected");
        if (reply.delayMs > 0)
            note += QStringLiteral(", delayed %1 ms").arg(reply.delayMs);
        trace("->", reply.bytes, note);
    }
    qint64 due = arrivedNs;
    if (behaviour.pace) {
        const qint64 crossed = qMax(arrivedNs, wireFreeNs) + frame.size() * line.charTimeNs();
        due = crossed + reply.bytes.size() * line.charTimeNs();
        wireFreeNs = due;
    }
    if (reply.bytes.isEmpty())
        return;
    // Replies leave in order: one held back delays the ones behind it, as a
    // busy controller would.
    due += qint64(reply.delayMs) * 1000000;
    if (!outgoing.isEmpty())
        due = qMax(due, outgoing.last().dueNs);
    outgoing.append({reply.bytes, due});
    // A paced reply due within a few milliseconds is waited for here: the
    // wire is busy until then anyway, and a sleep ends closer to its time
    // than a timer that goes round the event loop.
    const qint64 wait = due - clock.nsecsElapsed();
    if (behaviour.pace && outgoing.size() == 1 && wait <= kInlinePaceNs)
        sleepNs(wait - kSpinNs);
    sendDue();
}

void Simulator::sendDue()
{
    for (;;) {
        while (!outgoing.isEmpty() && outgoing.first().dueNs <= clock.nsecsElapsed()) {
            if (!line.writeAll(outgoing.takeFirst().bytes))
                std::fprintf(stderr, "tarvik-sim: a reply could not be written\n");
        }
        if (outgoing.isEmpty())
            return;
        const qint64 left = outgoing.first().dueNs - clock.nsecsElapsed();
        if (!behaviour.pace) {
            armSendTimer(left);
            return;
        }
        if (left > kSpinNs) {
            armSendTimer(left - kSpinNs);
            return;
        }
        while (clock.nsecsElapsed() < outgoing.first().dueNs) {
        }
    }
}

void Simulator::armSendTimer(qint64 inNs)
{
    itimerspec when{};
    inNs = qMax<qint64>(1, inNs); // 0 would disarm it
    when.it_value.tv_sec = time_t(inNs / 1000000000);
    when.it_value.tv_nsec = long(inNs % 1000000000);
    if (sendTimerFd < 0 || ::timerfd_settime(sendTimerFd, 0, &when, nullptr) != 0) {
        // Without a timer the replies go out when the line next has input.
        std::fprintf(stderr, "tarvik-sim: cannot arm the reply timer\n");
    }
}

void Simulator::trace(const char *direction, const QByteArray &bytes, const QString &note) const
{
    const QByteArray hex = bytes.isEmpty() ? QByteArray("(nothing)") : bytes.toHex(' ').toUpper();
    std::fprintf(stderr, "tarvik-sim %s %s%s%s\n", direction, hex.constData(),
                 note.isEmpty() ? "" : "  ", note.toLocal8Bit().constData());
}

QJsonObject Simulator::report() const
{
    QJsonObject injected;
    for (const FaultInjector::Fault fault : FaultInjector::all())
        injected.insert(QLatin1String(FaultInjector::name(fault)), model.faults().injected(fault));
    QJsonObject frames;
    for (const ControllerModel::Frame kind : ControllerModel::allFrames())
        frames.insert(QLatin1String(ControllerModel::name(kind)), model.frames(kind));
    QJsonObject out;
    out.insert("injected", injected);
    out.insert("frames", frames);
    out.insert("memory", model.memoryHex());
    out.insert("discardedBytes", assembler.discardedBytes());
    return out;
}
