#include "exchange_loop.h"

#include "driver_callback.h"
#include "frame_trace.h"
#include "host_messages.h"
#include "interrupts.h"
#include "serial_line.h"
#include "settings_header.h"

#include <QtCore/QMutexLocker>
#include <QtCore/QThread>

#include <sys/eventfd.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cstdio>

namespace
{

constexpr int firstBackoffMs = 100;
constexpr int longestBackoffMs = 5000;
constexpr int idleWaitMs = 20;

void say(const QString &text)
{
    host_messages::notice(text);
}

FrameRequest requestOf(const RW_VAR &var)
{
    FrameRequest r;
    r.rwFlag = var.rwFlag;
    r.area = var.areaType;
    r.address = var.address;
    r.count = var.count;
    r.station = var.station;
    r.ownerKind = var.ownerKind;
    r.ownerId = var.ownerId;
    r.data = var.data;
    return r;
}

} // namespace

ExchangeLoop::ExchangeLoop(const DriverApi &api, COM_INFO *info, const LineConfig &line,
                           const LineTiming &timing, bool trace)
    : api(api), info(info), lineConfig(line), lineTiming(timing), trace(trace),
      stopFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
}

ExchangeLoop::~ExchangeLoop()
{
    stop();
    if (stopFd >= 0)
        ::close(stopFd);
}

bool ExchangeLoop::start(QString *error)
{
    clock.start();
    thread.reset(QThread::create([this] { run(); }));
    thread->start();
    QMutexLocker locker(&startLock);
    while (startState == 0)
        started.wait(&startLock);
    if (startState == 2) {
        *error = startError;
        locker.unlock();
        thread->wait();
        thread.reset();
        return false;
    }
    return true;
}

void ExchangeLoop::stop()
{
    if (!thread)
        return;
    stopping = true;
    if (stopFd >= 0) {
        const quint64 one = 1;
        const ssize_t put = ::write(stopFd, &one, sizeof one);
        (void)put; // an eventfd takes it unless its count is full, when it is readable anyway
    }
    {
        const QMutexLocker locker(&driverLock);
        idle.wakeAll();
    }
    thread->wait();
    thread.reset();
}

LineStats ExchangeLoop::stats()
{
    const QMutexLocker locker(&driverLock);
    LineStats copy = lineStats;
    copy.seconds = clock.elapsed() / 1000.0;
    return copy;
}

void ExchangeLoop::run()
{
    // The line's waits are a character or two long (11 us at 921600 baud);
    // the kernel's default slack of 50 us on every timed wait of this thread
    // would stretch each of them several times over.
    ::prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
    SerialLine line(lineConfig, lineTiming, stopFd, interruptFd());
    QString error;
    bool opened = line.open(&error);
    // The line settles before start() returns, so that the command's own
    // waits (--wait, --duration) count from the moment frames can go out.
    // A stop or a signal ends the settle; the first frame then settles
    // again, and so is never sent.
    if (opened && line.settleAfterOpening() == SerialLine::Result::LineLost) {
        error = QStringLiteral("serial port %1: %2").arg(line.portName(), line.errorText());
        line.close();
        opened = false;
    }
    // The loop's time (its statistics' seconds, the cycle pacer) counts from
    // here too, not from before the settle.
    clock.restart();
    {
        const QMutexLocker locker(&startLock);
        startState = opened ? 1 : 2;
        startError = error;
        started.wakeAll();
    }
    if (!opened)
        return;

    {
        const QMutexLocker locker(&driverLock);
        countDiscarded(line);
        lineStats.quietTimeUs = line.quietTimeUs();
        lineStats.settleTimeUs = line.settleTimeUs();
        lineStats.warnings = settingsWarnings(lineConfig, lineTiming);
    }
    while (!stopping) {
        if (!line.isOpen()) {
            if (!reopen(line))
                continue;
        }
        if (!exchangeOnce(line))
            break;
    }
    line.close();
}

bool ExchangeLoop::takeCallbacks()
{
    const QList<CallbackEvent> events = takeDriverCallbacks(info->callbackTag);
    for (const CallbackEvent &event : events)
        requests.onCallback(event.ownerKind, event.ownerId, event.status);
    return !events.isEmpty();
}

bool ExchangeLoop::exchangeOnce(SerialLine &line)
{
    QByteArray frame;
    FrameRequest request;
    int expected = 0;
    bool requestFrame = true; // not a link exchange's probe
    {
        QMutexLocker locker(&driverLock);
        // With a cycle period, the next turn of the read list waits its time.
        if (const qint64 hold = pacer.holdMs(clock.elapsed())) {
            locker.unlock();
            pause(static_cast<int>(hold));
            return true;
        }
        const Protocol *p = api.comCommunication();
        const bool toldNow = takeCallbacks();
        if (p)
            pacer.frameGoes(clock.elapsed());
        if (!p) {
            // Nothing to send: waiters hear of what the driver told, and of
            // a signal (no wait on the line would end for it now).
            if (toldNow)
                exchangeEnded.wakeAll();
            if (!stopping)
                idle.wait(&driverLock, idleWaitMs);
            if (interrupted())
                exchangeEnded.wakeAll();
            return true;
        }
        // The frame stays in the driver's queue until DataCom removes it;
        // only this thread calls DataCom, so it may be read unlocked, but a
        // copy keeps the trace honest.
        frame = p->frame.left(qBound(0, p->sendLen, p->frame.size()));
        expected = p->replyLen < 0 ? INT_MAX : p->replyLen;
        request = requestOf(p->var);
        // The last frame of an exchange carries the request; the frames
        // before it (the probe of a link exchange) only ask for the line.
        requestFrame = info->frameIndex >= info->frameTotal - 1;
    }

    QByteArray reply;
    const SerialLine::Result sent = line.exchange(frame, expected, &reply);
    const auto noteSent = [&] {
        if (!line.frameSent() || request.ownerKind == 0)
            return;
        Sent &s = sentFrames[qMakePair(request.ownerKind, request.ownerId)];
        (requestFrame ? s.request : s.probe) = true;
    };
    if (sent == SerialLine::Result::Stopped) {
        // The host is ending: the frame was not sent or stays unanswered.
        const QMutexLocker locker(&driverLock);
        noteSent();
        countDiscarded(line);
        exchangeEnded.wakeAll();
        return false;
    }
    // The driver keeps the reply times per station; the host measures them.
    const qint64 replyUs = line.replyTimeUs();
    if (sent != SerialLine::Result::LineLost && replyUs >= 0)
        api.reportReplyTime(request.station,
                            static_cast<uint32_t>(qMin<qint64>(replyUs, UINT32_MAX)));

    int code = 0;
    bool finished = false;
    bool told = false;
    bool news = false; // something a waiter looks for (see changed())
    {
        const QMutexLocker locker(&driverLock);
        noteSent();
        const RW_VAR *r = api.dataCom(&reply, reply.size());
        code = r->result;
        // The callbacks of this DataCom are taken in after the finished
        // request: a dropped exchange first tells the tracker whose read
        // failed (with its code) and which were purged with it, so the
        // status 2 every one of them is told does not hide that.
        const QList<CallbackEvent> events = takeDriverCallbacks(info->callbackTag);
        told = !events.isEmpty();
        ++lineStats.frames;
        ++lineStats.codes[code];
        const bool good = code == 1 || code == 100;
        if (!good)
            line.replyFailed();
        countDiscarded(line);
        if (good) {
            ++lineStats.goodReplies;
            // A good reply ends the exchange when it answered its last frame.
            finished = info->frameIndex >= info->frameTotal;
        } else {
            ++lineStats.failedReplies;
            if (code == 0)
                ++lineStats.retries;
            else
                ++lineStats.drops;
            finished = code != 0;
        }
        if (finished) {
            ++lineStats.exchanges;
            FinishedRequest done;
            done.ownerKind = r->ownerKind;
            done.ownerId = r->ownerId;
            done.rwFlag = r->rwFlag;
            done.range = {r->station, r->areaType, r->address, r->count};
            done.result = code;
            const int answered = requests.cyclicAnswered();
            requests.onFinished(done, !good);
            const bool cyclic = done.rwFlag == 0 && done.ownerKind == 0 && done.ownerId == -1;
            // A request of the host's own ended, or a variable had its
            // first good reply.
            news = !cyclic || requests.cyclicAnswered() != answered;
            if (cyclic && requests.cyclicEntries() > 0 &&
                requests.cyclicFinished() % requests.cyclicEntries() == 0) {
                pacer.turnEnded(clock.elapsed());
                // A turn ended: the first one (commands wait for it), or
                // any when a waiter records every turn.
                news = news || cycleWakes || requests.cyclicFinished() == requests.cyclicEntries();
            }
            // The driver changed its quality in this DataCom call: a good
            // reply stored values, a dropped exchange made its station's
            // uncertain.
            if (watch)
                watch->look(requests.nowMs());
        }
        for (const CallbackEvent &event : events)
            requests.onCallback(event.ownerKind, event.ownerId, event.status);
    }
    // Waiters are woken only for what they look for, not after every
    // exchange, and after the lock is free: woken while this thread still
    // held it, they would only block on it again.
    if (news || told)
        exchangeEnded.wakeAll();
    if (trace)
        host_messages::trace(tracePrefix + traceLine(frame, reply, request, code, finished,
                                                     expected == INT_MAX ? -1 : expected));

    if (sent == SerialLine::Result::LineLost) {
        {
            const QMutexLocker locker(&driverLock);
            ++lineStats.lineLost;
            requests.onPortLost();
        }
        exchangeEnded.wakeAll();
        say(QStringLiteral("line lost on %1 (%2); closing it and trying to reopen")
                .arg(line.portName(), line.errorText()));
        line.close();
        backoffMs = firstBackoffMs;
    }
    return true;
}

void ExchangeLoop::countDiscarded(const SerialLine &line)
{
    const SerialLine::Discarded d = line.discarded();
    lineStats.lateBytes = d.lateBytes;
    lineStats.settles = d.settles;
    lineStats.noisySettles = d.noisySettles;
}

void ExchangeLoop::pause(int ms)
{
    QMutexLocker locker(&driverLock);
    QElapsedTimer waited;
    waited.start();
    // In steps of the idle wait, so that a signal is heard: no wait on the
    // line would end for it now.
    while (!stopping && waited.elapsed() < ms) {
        idle.wait(&driverLock,
                  static_cast<unsigned long>(qMin<qint64>(idleWaitMs, ms - waited.elapsed())));
        if (interrupted()) {
            exchangeEnded.wakeAll();
            break;
        }
    }
}

bool ExchangeLoop::reopen(SerialLine &line)
{
    pause(backoffMs);
    if (stopping)
        return false;
    QString error;
    if (line.open(&error)) {
        {
            const QMutexLocker locker(&driverLock);
            ++lineStats.reopened;
        }
        say(QStringLiteral("line back on %1").arg(line.portName()));
        return true;
    }
    backoffMs = qMin(longestBackoffMs, backoffMs * 2);
    say(QStringLiteral("%1; next try in %2 s").arg(error).arg(backoffMs / 1000.0, 0, 'f', 1));
    return false;
}
