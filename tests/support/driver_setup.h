// Putting the driver into a given state for a test: requests waiting in its
// lists, frames in its send queue, an exchange or a turn under way, faults
// injected into the per-station image. Tests set state through these and
// read members directly in their checks.
//
// None of them takes a lock: a test that shares the driver with a thread of
// its own holds the lock around the call, as the driver's own writers do.
#ifndef TARVIK_TESTS_DRIVER_SETUP_H
#define TARVIK_TESTS_DRIVER_SETUP_H

#include "tarvik_records.h"

#include <QtCore/QList>

// Requests waiting in the read list, the write queue and the one-shot queue,
// as the host's calls would have left them: queue* appends one, set*
// replaces the whole list (set*({}) empties it).
void queueRead(const RW_VAR &request);
void setReadList(const QList<RW_VAR> &requests);
// The whole read list from its head, the entries no frame could carry
// (held aside out of readList) in their places: readList as it would be
// if they had stayed in it.
QList<RW_VAR> readListInRingOrder();
void queueWrite(const RW_VAR &request);
void setWriteList(const QList<RW_VAR> &requests);
// Empties the write queue behind its index's back, as the instance's reset
// does; the index must notice.
void emptyWriteListDirectly();
void queueOnce(const RW_VAR &request);
void setOnceList(const QList<RW_VAR> &requests);

// Frames of the send queue: the head is the frame of the exchange under way.
void queueFrame(const Protocol &frame);
void setSendQueue(const QList<Protocol> &frames);
void dropHeadFrame();

// The request DataCom reports when no exchange is under way.
void givenCurrent(const RW_VAR &request);

// The scheduler's turn: the list the last exchange came from (source), the
// writes and one-shot reads sent in a row, the read list's position.
void givenSource(int source);
void givenWriteRun(int writeRun);
void givenOnceRun(int onceRun);
void givenCyclePos(int cyclePos);

// Faults in the per-station image: cells changed behind the index that
// finds them. The list is emptied with its index left stale, or a cell is
// appended that the index does not know.
void dropStationCellsBehindIndex();
void addStationCellBehindIndex(const EXTENDVAR &cell);

#endif
