// How true each polled value is: unread (no good reply has brought it yet),
// fresh (its last good reply is younger than the maximum age) or stale
// (older, its station keeps failing, or the port was lost since). Worked out from what the request
// tracker saw of the cyclic read list: a part of a variable counts as read
// only when a block of the read list that covers it, in the same area (and
// station, in multi-station operation), had a good reply.
#ifndef TARVIK_HOST_VALUE_STATE_H
#define TARVIK_HOST_VALUE_STATE_H

#include "request_tracker.h"

#include <QtCore/QJsonObject>
#include <QtCore/QList>
#include <QtCore/QString>

enum class ValueState { Unread, Fresh, Stale };
const char *stateName(ValueState state); // "unread", "fresh", "stale"

// A polled variable in the driver's units: bits for areas 0..6, words for
// 7..9.
struct VariableSpan {
    QString name;
    int area = 0;
    int station = 1;
    int first = -1; // first bit or word; below 0: the driver refused the address text
    int units = 0;
};

// A station whose exchanges were dropped this many times in a row, with no
// good one between, is failing: its values are stale at once. One dropped
// exchange alone is not enough, so that one bad block in a list of good ones
// does not turn every value of the station stale.
constexpr qint64 failingAfterDrops = 2;

struct VariableState {
    ValueState state = ValueState::Unread;
    qint64 ageMs = -1; // since the good reply of its oldest part; -1 when unread
    bool stationFailing = false;
    bool portLost = false; // the port was lost after its last good reply
    // Its station was failing at some time during the run so far.
    bool stationFailedOnce = false;
    // The longest any part of it went without a good reply so far, the time
    // before its first one included.
    qint64 longestWithoutGoodMs = 0;

    // {"state": "stale", "ageMs": 120, "reason": "port lost"}: ageMs null
    // when unread, reason null unless stale.
    QJsonObject toJson() const;
    // Why a stale value is stale: "port lost", "station failing" or "max age".
    QString reason() const;
    // "fresh", "stale", "unread"; with why for stale: "stale: station failing".
    QString text() const;
};

// The states of the variables at the tracker's present time. Call with the
// host's driver lock held (the tracker is not thread-safe).
QList<VariableState> variableStates(const RequestTracker &tracker,
                                    const QList<VariableSpan> &variables, qint64 maxAgeMs);

// "0.2 s", "12 s", "4 min"
QString ageText(qint64 ms);

#endif
