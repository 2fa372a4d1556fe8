/*
 * Writes a chosen state straight into PLC_driver's members, so a test can start mid-exchange or
 * mid-turn without running the steps before it. New write requests are the exception: queueWrite
 * and setWriteList pass them through AddListWriteVar.
 */
#include "driver_setup.h"

#include "core/instance/driver_lock.h"
#include "core/instance/tarvik.h"
#include "lists/read_ring.h"
#include "tarvik.h"

void queueRead(const RW_VAR &request)
{
    PLC_driver.readList.append(request);
}

void setReadList(const QList<RW_VAR> &requests)
{
    PLC_driver.readList = requests;
    // Entries held aside belong to the old list and would otherwise reappear in
    // readListInRingOrder.
    PLC_driver.readAside.clear();
}

QList<RW_VAR> readListInRingOrder()
{
    return ::readListInRingOrder(PLC_driver.readAside, PLC_driver.readList);
}

// Writes are queued through AddListWriteVar in mode 1 (append, nothing
// else), so that the write queue's index follows every change.
void queueWrite(const RW_VAR &request)
{
    RW_VAR copy = request;
    AddListWriteVar(&copy, 1);
}

void emptyWriteListDirectly()
{
    DriverLock lock(PLC_driver.listMutex);
    PLC_driver.writeList.clear();
}

void setWriteList(const QList<RW_VAR> &requests)
{
    // The clear releases listMutex on return, before AddListWriteVar needs it.
    emptyWriteListDirectly();
    for (const RW_VAR &r : requests)
        queueWrite(r);
}

void queueOnce(const RW_VAR &request)
{
    PLC_driver.onceList.append(request);
}

void setOnceList(const QList<RW_VAR> &requests)
{
    // Requests replaced here vanish without a callback to their owners.
    PLC_driver.onceList = requests;
}

void queueFrame(const Protocol &frame)
{
    PLC_driver.sendQueue.append(frame);
}

void setSendQueue(const QList<Protocol> &frames)
{
    PLC_driver.sendQueue = frames;
}

void dropHeadFrame()
{
    // removeFirst requires a non-empty list, so an empty queue is left alone.
    if (!PLC_driver.sendQueue.isEmpty())
        PLC_driver.sendQueue.removeFirst();
}

void givenCurrent(const RW_VAR &request)
{
    PLC_driver.current = request;
}

void givenSource(int source)
{
    PLC_driver.source = source;
}

void givenWriteRun(int writeRun)
{
    PLC_driver.writeRun = writeRun;
}

void givenOnceRun(int onceRun)
{
    PLC_driver.onceRun = onceRun;
}

void givenCyclePos(int cyclePos)
{
    PLC_driver.cyclePos = cyclePos;
}

void dropStationCellsBehindIndex()
{
    PLC_driver.extendList.clear();
}

void addStationCellBehindIndex(const EXTENDVAR &cell)
{
    // Appending leaves the positions of existing cells unchanged.
    PLC_driver.extendList.append(cell);
}
