// How true each value the host shows is, from the driver's own record of
// where the values of its image came from (GetRegisterDataQuality), the
// host's maximum age and the one thing the driver cannot see: that the
// serial port was lost.
//
//   unread             some part was never stored by a good reply
//   fresh              every part is the controller's, read or acknowledged,
//                      with no dropped exchange of its station since, and its
//                      oldest part is no older than the maximum age
//   stale              the controller's value once, but older than the
//                      maximum age ("max age"), or its station dropped an
//                      exchange since ("station failed"), or the port was
//                      lost since ("port lost")
//   unconfirmed write  some part was set by the host and is neither read back
//                      nor acknowledged yet
//   write lost         some part shows a write that was dropped or purged: a
//                      value the controller does not have
#ifndef TARVIK_HOST_VALUE_STATE_H
#define TARVIK_HOST_VALUE_STATE_H

#include "driver_api.h"

#include <QtCore/QJsonObject>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>

enum class ValueState { Unread, Fresh, Stale, UnconfirmedWrite, WriteLost };
// "unread", "fresh", "stale", "unconfirmed write", "write lost"
const char *stateName(ValueState state);

// The driver's conditions of a range's units, in the host's words: "good",
// "station failed", "unconfirmed write", "write lost", "unread"; the names
// of those set in a RANGE_QUALITY::states mask, best first.
const char *qualityName(quint32 quality);
QStringList qualityNames(quint32 mask);

// No maximum age: only the driver's quality and a lost port make a value
// stale (read and write report what the line did, whatever its age).
constexpr int noMaxAge = -1;

// A variable, named as the driver names ranges: bits for areas 0..6, words
// for 7..9.
struct VariableSpan {
    QString name;
    int area = 0;
    int station = 1;
    QString address;
    int units = 0;
};

struct VariableState {
    ValueState state = ValueState::Unread;
    // Since the good reply of its oldest part; -1 when some part was never
    // stored.
    qint64 ageMs = -1;
    quint32 quality = TARVIK_QUALITY_UNREAD; // the driver's state of the range
    quint32 qualities = 0;                   // the driver's mask of conditions present
    bool stationFailed = false; // its station dropped an exchange since its oldest part was read
    bool portLost = false;      // the port was lost after its oldest part was read
    bool tooOld = false;        // older than the maximum age

    // Over the run so far (ValueWatch): whether its station failed while it
    // was read, and the longest any part went without a good reply, the
    // time before its first one included.
    bool stationFailedOnce = false;
    qint64 longestWithoutGoodMs = 0;

    // {"state": "stale", "ageMs": 120, "reason": "station failed",
    //  "states": ["good", "station failed"]}: ageMs null when some part was
    // never stored, reason null unless stale.
    QJsonObject toJson() const;
    // Why a stale value is stale: "port lost", "station failed" or "max age".
    QString reason() const;
    // "fresh", "unread", "write lost", ...; with why for stale:
    // "stale: station failed"; with a write into a range never read:
    // "unread, write lost", "unread, unconfirmed write".
    QString text() const;
    // Read and shown, but not fresh.
    bool shownNotFresh() const { return state != ValueState::Unread && state != ValueState::Fresh; }
};

// The state of a range from its quality record. portLossAgoMs: ms since the
// port was last lost, -1 when it never was; maxAgeMs: noMaxAge for none.
VariableState stateOf(const RANGE_QUALITY &quality, qint64 portLossAgoMs, int maxAgeMs);

// The values and the state of each variable from one moment, and what each
// went through during the run. look() follows the driver's quality after
// every exchange, so a short spell of a value between a dropped exchange
// and the next good reply is seen too. Not thread-safe: the caller holds the
// host's driver lock around every call, as around DataCom.
class ValueWatch
{
  public:
    ValueWatch(const DriverApi &api, const QList<VariableSpan> &variables);

    const QList<VariableSpan> &variables() const { return spans; }

    // Notes the quality of every variable at nowMs (ms since the session's
    // start).
    void look(qint64 nowMs);

    // The state of every variable at nowMs, with what it went through so
    // far; with values, the values of each that is not unread (one number
    // per bit or word), from the same moment as its state.
    QList<VariableState> states(qint64 nowMs, qint64 portLossAgoMs, int maxAgeMs,
                                QList<QList<int>> *values = nullptr);

  private:
    struct History {
        qint64 oldestStoreMs = 0; // when its oldest part was stored (0: the start)
        qint64 longestWithoutGoodMs = 0;
        bool stationFailed = false;
    };
    bool quality(int i, RANGE_QUALITY *q, QByteArray *bytes);
    void note(int i, const RANGE_QUALITY &q, qint64 nowMs);

    const DriverApi &api;
    QList<VariableSpan> spans;
    QList<History> history;
};

// The values of a range as GetRegisterData gives them: 0/1 per bit or one
// number per word.
QList<int> valuesOf(const QByteArray &bytes, bool bitArea, int count);

// "0.2 s", "12 s", "4 min"
QString ageText(qint64 ms);

#endif
