#include "driver_callback.h"

#include <QtCore/QHash>
#include <QtCore/QMutex>
#include <QtCore/QMutexLocker>

namespace
{

QMutex eventsLock;
QHash<int, QList<CallbackEvent>> events; // by tag

} // namespace

void recordDriverCallback(int tag, int ownerKind, int ownerId, int status)
{
    const QMutexLocker locker(&eventsLock);
    events[tag].append({tag, ownerKind, ownerId, status});
}

QList<CallbackEvent> takeDriverCallbacks(int tag)
{
    const QMutexLocker locker(&eventsLock);
    QList<CallbackEvent> taken;
    const auto found = events.find(tag);
    if (found != events.end())
        taken.swap(*found);
    return taken;
}
