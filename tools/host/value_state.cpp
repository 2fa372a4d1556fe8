#include "value_state.h"

#include <QtCore/QJsonArray>

const char *stateName(ValueState state)
{
    switch (state) {
    case ValueState::Unread:
        return "unread";
    case ValueState::Fresh:
        return "fresh";
    case ValueState::Stale:
        return "stale";
    case ValueState::UnconfirmedWrite:
        return "unconfirmed write";
    case ValueState::WriteLost:
        return "write lost";
    }
    return "unread";
}

const char *qualityName(quint32 quality)
{
    switch (quality) {
    case TARVIK_QUALITY_GOOD:
        return "good";
    case TARVIK_QUALITY_UNCERTAIN:
        return "station failed";
    case TARVIK_QUALITY_UNCONFIRMED:
        return "unconfirmed write";
    case TARVIK_QUALITY_LOST_WRITE:
        return "write lost";
    case TARVIK_QUALITY_UNREAD:
        return "unread";
    }
    return "unknown";
}

QStringList qualityNames(quint32 mask)
{
    QStringList names;
    for (quint32 q = TARVIK_QUALITY_GOOD; q <= TARVIK_QUALITY_UNREAD; ++q) {
        if (mask & (1u << q))
            names << QLatin1String(qualityName(q));
    }
    return names;
}

QJsonObject VariableState::toJson() const
{
    QJsonObject out;
    out.insert("state", QLatin1String(stateName(state)));
    out.insert("ageMs", ageMs < 0 ? QJsonValue() : QJsonValue(static_cast<double>(ageMs)));
    out.insert("reason", state == ValueState::Stale ? QJsonValue(reason()) : QJsonValue());
    out.insert("states", QJsonArray::fromStringList(qualityNames(qualities)));
    return out;
}

QString VariableState::reason() const
{
    if (portLost)
        return QStringLiteral("port lost");
    if (stationFailed)
        return QStringLiteral("station failed");
    return QStringLiteral("max age");
}

QString VariableState::text() const
{
    if (state == ValueState::Stale && (stationFailed || portLost))
        return QStringLiteral("stale: ") + reason();
    // A write into a range no reply has brought yet: unread, but the
    // image shows the host's values.
    if (state == ValueState::Unread && (qualities & (1u << TARVIK_QUALITY_LOST_WRITE)))
        return QStringLiteral("unread, write lost");
    if (state == ValueState::Unread && (qualities & (1u << TARVIK_QUALITY_UNCONFIRMED)))
        return QStringLiteral("unread, unconfirmed write");
    return QLatin1String(stateName(state));
}

VariableState stateOf(const RANGE_QUALITY &q, qint64 portLossAgoMs, int maxAgeMs)
{
    VariableState s;
    s.quality = q.state;
    s.qualities = q.states;
    s.ageMs = q.oldestAgeMs == TARVIK_QUALITY_NO_AGE ? -1 : static_cast<qint64>(q.oldestAgeMs);
    if (q.state == TARVIK_QUALITY_UNREAD || s.ageMs < 0)
        return s; // Unread
    s.stationFailed =
        q.state == TARVIK_QUALITY_UNCERTAIN || (q.states & (1u << TARVIK_QUALITY_UNCERTAIN)) != 0;
    // Lost at or after the good reply of its oldest part: nothing since has
    // brought that part again. Both ages count back from (nearly) the same
    // moment, but on two clocks (the driver's and the host's): the driver's
    // ages round down by up to TARVIK_QUALITY_AGE_ROUNDING_MS and the host's
    // to its millisecond, so a loss right after the reply may look a
    // millisecond or two older than it. No reply can come that soon after a
    // loss (the port is reopened 100 ms later at the earliest), so a few
    // milliseconds of slack never take a later reply for an earlier one.
    constexpr qint64 clockSlackMs = 10;
    static_assert(clockSlackMs >= TARVIK_QUALITY_AGE_ROUNDING_MS + 1, "both roundings");
    s.portLost = portLossAgoMs >= 0 && portLossAgoMs <= s.ageMs + clockSlackMs;
    s.tooOld = maxAgeMs != noMaxAge && s.ageMs > maxAgeMs;
    switch (q.state) {
    case TARVIK_QUALITY_LOST_WRITE:
        s.state = ValueState::WriteLost;
        break;
    case TARVIK_QUALITY_UNCONFIRMED:
        s.state = ValueState::UnconfirmedWrite;
        break;
    default:
        s.state = s.stationFailed || s.portLost || s.tooOld ? ValueState::Stale : ValueState::Fresh;
        break;
    }
    return s;
}

QList<int> valuesOf(const QByteArray &bytes, bool bitArea, int count)
{
    QList<int> values;
    for (int i = 0; i < count; ++i) {
        if (bitArea) {
            values.append(i < bytes.size() ? static_cast<unsigned char>(bytes.at(i)) : 0);
        } else {
            const int low = 2 * i < bytes.size() ? static_cast<unsigned char>(bytes.at(2 * i)) : 0;
            const int high =
                2 * i + 1 < bytes.size() ? static_cast<unsigned char>(bytes.at(2 * i + 1)) : 0;
            values.append(low | (high << 8));
        }
    }
    return values;
}

QString ageText(qint64 ms)
{
    if (ms < 0)
        return QStringLiteral("-");
    if (ms < 10000)
        return QStringLiteral("%1 s").arg(ms / 1000.0, 0, 'f', 1);
    // Whole divisions cut off the rest: 12900 ms gives "12 s", and 600000 ms is the first to show
    // minutes, as "10 min".
    if (ms < 600000)
        return QStringLiteral("%1 s").arg(ms / 1000);
    return QStringLiteral("%1 min").arg(ms / 60000);
}

ValueWatch::ValueWatch(const DriverApi &api, const QList<VariableSpan> &variables)
    : api(api), spans(variables)
{
    for (int i = 0; i < spans.size(); ++i)
        history.append(History());
}

bool ValueWatch::quality(int i, RANGE_QUALITY *q, QByteArray *bytes)
{
    const VariableSpan &v = spans.at(i);
    *q = RANGE_QUALITY{};
    q->size = sizeof *q;
    QString text = v.address;
    const int filled = bytes
                           ? api.getRegisterDataQuality(v.area, text, v.station, bytes, v.units, q)
                           : api.getRegisterQuality(v.area, text, v.station, v.units, q);
    // A range the driver refuses (an address it does not take) holds no
    // value the host could show.
    if (filled < static_cast<int>(sizeof *q)) {
        *q = RANGE_QUALITY{};
        q->state = TARVIK_QUALITY_UNREAD;
        q->states = 1u << TARVIK_QUALITY_UNREAD;
        q->oldestAgeMs = q->newestAgeMs = TARVIK_QUALITY_NO_AGE;
        return false;
    }
    return true;
}

void ValueWatch::note(int i, const RANGE_QUALITY &q, qint64 nowMs)
{
    History &h = history[i];
    // The part that was oldest at the last look has gone without a good
    // reply until now at least (until it was stored again, if it was: the
    // looks follow every exchange, so that was just now).
    h.longestWithoutGoodMs = qMax(h.longestWithoutGoodMs, nowMs - h.oldestStoreMs);
    if (q.state != TARVIK_QUALITY_UNREAD && q.oldestAgeMs != TARVIK_QUALITY_NO_AGE)
        h.oldestStoreMs = qMax(h.oldestStoreMs, nowMs - static_cast<qint64>(q.oldestAgeMs));
    // Shown as stale because its station failed, not merely unread then.
    if (q.state == TARVIK_QUALITY_UNCERTAIN)
        h.stationFailed = true;
}

void ValueWatch::look(qint64 nowMs)
{
    for (int i = 0; i < spans.size(); ++i) {
        RANGE_QUALITY q;
        quality(i, &q, nullptr);
        note(i, q, nowMs);
    }
}

QList<VariableState> ValueWatch::states(qint64 nowMs, qint64 portLossAgoMs, int maxAgeMs,
                                        QList<QList<int>> *values)
{
    QList<VariableState> out;
    if (values)
        values->clear();
    for (int i = 0; i < spans.size(); ++i) {
        RANGE_QUALITY q;
        QByteArray bytes;
        const bool known = quality(i, &q, values ? &bytes : nullptr);
        note(i, q, nowMs);
        VariableState s = stateOf(q, portLossAgoMs, maxAgeMs);
        const History &h = history.at(i);
        s.stationFailedOnce = h.stationFailed;
        s.longestWithoutGoodMs = h.longestWithoutGoodMs;
        out.append(s);
        if (values)
            values->append(known && s.state != ValueState::Unread
                               ? valuesOf(bytes, spans.at(i).area <= 6, spans.at(i).units)
                               : QList<int>());
    }
    return out;
}
