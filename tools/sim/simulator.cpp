#include "simulator.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QJsonObject>
#include <QtCore/QSocketNotifier>

#include <cstdio>

Simulator::Simulator(ControllerModel &model, LineEndpoint &line, const SimBehaviour &behaviour)
    : model(model), line(line), behaviour(behaviour), assembler(model.relayEnabled())
{
    gapTimer.setSingleShot(true);
    sendTimer.setSingleShot(true);
    QObject::connect(&gapTimer, &QTimer::timeout, [this] {
        const int dropped = assembler.expire();
        if (dropped > 0 && this->behaviour.trace)
            std::fprintf(stderr, "tarvik-sim: dropped %d bytes of an unfinished frame\n", dropped);
    });
    QObject::connect(&sendTimer, &QTimer::timeout, [this] { sendDue(); });
    QObject::connect(&tickTimer, &QTimer::timeout,
                     [this] { this->behaviour.live.tick(this->model); });
}

Simulator::~Simulator()
{
    delete notifier;
}

void Simulator::start()
{
    clock.start();
    notifier = new QSocketNotifier(line.fd(), QSocketNotifier::Read);
    QObject::connect(notifier, &QSocketNotifier::activated, [this] { readLine(); });
    if (!behaviour.live.counters.isEmpty() || !behaviour.live.toggles.isEmpty())
        tickTimer.start(qMax(1, behaviour.tickMs));
}

void Simulator::readLine()
{
    QByteArray bytes;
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
        handleFrame(frame);
    if (assembler.hasPartialFrame())
        gapTimer.start(qMax(1, behaviour.gapMs));
    else
        gapTimer.stop();
}

void Simulator::handleFrame(const QByteArray &frame)
{
    const ControllerModel::Frame kind = model.classify(frame);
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
    if (reply.bytes.isEmpty())
        return;
    // Replies leave in order: one held back delays the ones behind it, as a
    // busy controller would.
    qint64 due = clock.elapsed() + reply.delayMs;
    if (!outgoing.isEmpty())
        due = qMax(due, outgoing.last().dueMs);
    outgoing.append({reply.bytes, due});
    sendDue();
}

void Simulator::sendDue()
{
    while (!outgoing.isEmpty() && outgoing.first().dueMs <= clock.elapsed()) {
        if (!line.writeAll(outgoing.takeFirst().bytes))
            std::fprintf(stderr, "tarvik-sim: a reply could not be written\n");
    }
    if (!outgoing.isEmpty())
        sendTimer.start(
            static_cast<int>(qMax<qint64>(1, outgoing.first().dueMs - clock.elapsed())));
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
