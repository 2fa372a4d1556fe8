/*
 * Judges each polled value by how long ago it was last read well, and puts the verdict into words
 * and JSON. variableStates takes the tracker's present time once, lays the blocks of the cyclic
 * read list over each variable's bits or words, and lets the worst-served part decide for the
 * whole. The resulting VariableState is plain data: toJson, text and reason work from its fields
 * without going back to the tracker. Nothing is kept between calls, so a state holds for the
 * moment it was worked out.
 */
#include "value_state.h"

#include <QtCore/QVector>

namespace
{

// The bits or words a block of the read list reads: a bit area's block
// starts at a bit and counts bytes.
void blockUnits(const RangeKey &block, int *first, int *units)
{
    *first = block.address;
    *units = block.area <= 6 ? 8 * block.count : block.count;
}

} // namespace

const char *stateName(ValueState state)
{
    switch (state) {
    case ValueState::Unread:
        return "unread";
    case ValueState::Fresh:
        return "fresh";
    case ValueState::Stale:
        return "stale";
    }
    return "unread";
}

QJsonObject VariableState::toJson() const
{
    QJsonObject out;
    out.insert("state", QLatin1String(stateName(state)));
    out.insert("ageMs", ageMs < 0 ? QJsonValue() : QJsonValue(static_cast<double>(ageMs)));
    out.insert("reason", state == ValueState::Stale ? QJsonValue(reason()) : QJsonValue());
    return out;
}

QString VariableState::reason() const
{
    // The order ranks the causes: a lost port outranks a failing station, and age is what remains
    // when neither flag is set. The state itself is not looked at, so callers ask only for stale
    // values.
    if (portLost)
        return QStringLiteral("port lost");
    if (stationFailing)
        return QStringLiteral("station failing");
    return QStringLiteral("max age");
}

QString VariableState::text() const
{
    if (state == ValueState::Stale && (stationFailing || portLost))
        return QStringLiteral("stale: ") + reason();
    return QLatin1String(stateName(state));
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

QList<VariableState> variableStates(const RequestTracker &tracker,
                                    const QList<VariableSpan> &variables, qint64 maxAgeMs)
{
    const qint64 now = tracker.nowMs();
    const QHash<RangeKey, BlockHealth> &blocks = tracker.cyclicBlocks();
    QList<VariableState> out;
    for (const VariableSpan &v : variables) {
        VariableState s;
        s.longestWithoutGoodMs = now;
        if (v.first < 0 || v.units <= 0) {
            out.append(s);
            continue;
        }
        // Per bit or word: the newest good reply that covered it, and the
        // shortest longest-gap of the blocks that cover it.
        QVector<qint64> lastGood(v.units, -1);
        // A unit that no block covers keeps these start values: unread, and without a good reply
        // for the whole run.
        QVector<qint64> gap(v.units, now);
        for (auto it = blocks.constBegin(); it != blocks.constEnd(); ++it) {
            const RangeKey &block = it.key();
            if (block.area != v.area || (tracker.isMultiStation() && block.station != v.station))
                continue;
            int first = 0;
            int units = 0;
            blockUnits(block, &first, &units);
            const int from = qMax(first, v.first);
            const int to = qMin(first + units, v.first + v.units);
            const BlockHealth &health = it.value();
            // The gap still running counts as well as the longest recorded one: with now 1000,
            // last good 400 and a longest gap of 250, the block's gap is 600.
            const qint64 blockGap =
                qMax(health.longestWithoutGoodMs, now - qMax<qint64>(0, health.lastGoodMs));
            for (int u = from; u < to; ++u) {
                qint64 &last = lastGood[u - v.first];
                last = qMax(last, health.lastGoodMs);
                qint64 &g = gap[u - v.first];
                g = qMin(g, blockGap);
            }
        }
        // With words last read at 900 and 400 and now 1000, oldest ends at 400 and the age is 600.
        // One unread unit makes the whole variable unread.
        qint64 oldest = now;
        qint64 longest = 0;
        bool unread = false;
        for (int i = 0; i < v.units; ++i) {
            unread = unread || lastGood[i] < 0;
            oldest = qMin(oldest, lastGood[i]);
            longest = qMax(longest, gap[i]);
        }
        s.longestWithoutGoodMs = longest;
        const LineHealth station = tracker.stationHealth(v.station);
        s.stationFailing = station.droppedSinceGood >= failingAfterDrops;
        s.stationFailedOnce = station.longestDropRun >= failingAfterDrops;
        if (!unread) {
            s.ageMs = now - oldest;
            // Lost after the good reply of its oldest part: stale until the
            // reopened port brings every part again.
            s.portLost = tracker.lastPortLossMs() >= 0 && oldest <= tracker.lastPortLossMs();
            s.state = s.ageMs > maxAgeMs || s.stationFailing || s.portLost ? ValueState::Stale
                                                                           : ValueState::Fresh;
        }
        out.append(s);
    }
    return out;
}
