/*
 * A mutex-guarded list carries callback records from the driver's call to the exchange loop.
 */
#include "driver_callback.h"

#include <QtCore/QMutex>
#include <QtCore/QMutexLocker>

namespace
{

QMutex eventsLock;
QList<CallbackEvent> events;

} // namespace

void recordDriverCallback(int tag, int ownerKind, int ownerId, int status)
{
    const QMutexLocker locker(&eventsLock);
    events.append({tag, ownerKind, ownerId, status});
}

QList<CallbackEvent> takeDriverCallbacks()
{
    const QMutexLocker locker(&eventsLock);
    QList<CallbackEvent> taken;
    // Swapping empties the shared list under the lock, so each record is handed out once.
    taken.swap(events);
    return taken;
}
