/*
 * Reads the driver's link statistics record of a station and turns it into JSON, one compact line
 * or a block of text. readStationStats() asks the driver for the record and notes how many bytes
 * it filled. What is shown afterwards goes through has() and value(), so a figure beyond those
 * bytes is left out or counts as 0. One table of fields gives toJson() and block() their names and
 * offsets, while compactLine() picks its figures itself.
 */
#include "station_stats.h"

#include <QtCore/QtGlobal>

#include <cstring>

namespace
{

// How a figure is read and printed: Count is a plain number, Time is microseconds in one 32-bit
// field, and Sum is microseconds split over two fields, of which the table holds only the low
// half.
enum class Kind { Count, Time, Sum };

struct Field {
    const char *key;   // name in JSON: the record's field name, with Us for microseconds
    const char *label; // name in the text block
    std::size_t offset;
    Kind kind;
};

// The order here is the order of the lines in block(). A further Count or Time field needs only a
// row here to appear in both block() and toJson(); sawTraffic() scans the record without this
// table.
const Field fields[] = {
    {"goodReplies", "good replies", offsetof(LINK_STATS, goodReplies), Kind::Count},
    {"goodExchanges", "good exchanges", offsetof(LINK_STATS, goodExchanges), Kind::Count},
    {"noReply", "failed: no reply", offsetof(LINK_STATS, noReply), Kind::Count},
    {"wrongLength", "failed: wrong length", offsetof(LINK_STATS, wrongLength), Kind::Count},
    {"rejected", "failed: rejected", offsetof(LINK_STATS, rejected), Kind::Count},
    {"retries", "retries", offsetof(LINK_STATS, retries), Kind::Count},
    {"droppedExchanges", "dropped exchanges", offsetof(LINK_STATS, droppedExchanges), Kind::Count},
    {"purgedWrites", "purged writes", offsetof(LINK_STATS, purgedWrites), Kind::Count},
    {"purgedOnceReads", "purged one-shot reads", offsetof(LINK_STATS, purgedOnceReads),
     Kind::Count},
    {"unbuildable", "requests without a frame", offsetof(LINK_STATS, unbuildable), Kind::Count},
    {"consecutiveFailures", "consecutive failures now", offsetof(LINK_STATS, consecutiveFailures),
     Kind::Count},
    {"replyTimeCount", "reply times reported", offsetof(LINK_STATS, replyTimeCount), Kind::Count},
    {"replyTimeLastUs", "reply time, last", offsetof(LINK_STATS, replyTimeLast), Kind::Time},
    {"replyTimeMinUs", "reply time, least", offsetof(LINK_STATS, replyTimeMin), Kind::Time},
    {"replyTimeMaxUs", "reply time, most", offsetof(LINK_STATS, replyTimeMax), Kind::Time},
    {"replyTimeSumUs", "reply time, sum", offsetof(LINK_STATS, replyTimeSumLow), Kind::Sum},
    {"replyTimeMeanUs", "reply time, mean", offsetof(LINK_STATS, replyTimeMean), Kind::Time},
};

constexpr std::size_t sumHighOffset = offsetof(LINK_STATS, replyTimeSumHigh);

QString milliseconds(double us)
{
    return QStringLiteral("%1 ms").arg(us / 1000.0, 0, 'f', 3);
}

} // namespace

quint32 StationStats::value(std::size_t offset) const
{
    if (!has(offset))
        return 0;
    // The field is reached by its offset, and memcpy reads it without breaking the aliasing rules.
    quint32 v;
    std::memcpy(&v, reinterpret_cast<const unsigned char *>(&stats) + offset, sizeof v);
    return v;
}

bool StationStats::sawTraffic() const
{
    // The scan starts at 4, so the first four bytes of the record never count as traffic. Words
    // the driver did not fill read as 0 and do not count either.
    for (std::size_t offset = 4; offset < sizeof(LINK_STATS); offset += 4) {
        if (value(offset) != 0)
            return true;
    }
    return false;
}

QString StationStats::key() const
{
    return station >= 0 && station <= 255 ? QString::number(station) : QStringLiteral("other");
}

QJsonObject StationStats::toJson() const
{
    QJsonObject out;
    for (const Field &f : fields) {
        if (f.kind == Kind::Sum) {
            // With only one half filled the sum would be wrong, so it is then left out. A high
            // half of 1 and a low half of 5 give 4294967301. The cast to quint64 has to come
            // before the shift, since a 32-bit value cannot be shifted by 32.
            if (has(f.offset) && has(sumHighOffset))
                out.insert(f.key, static_cast<double>(quint64(value(sumHighOffset)) << 32 |
                                                      value(f.offset)));
        } else if (has(f.offset)) {
            out.insert(f.key, static_cast<double>(value(f.offset)));
        }
    }
    return out;
}

QString StationStats::compactLine() const
{
    // Fields the driver did not fill read as 0 in this line, whereas toJson() and block() leave
    // them out.
    const auto v = [this](std::size_t offset) { return value(offset); };
    const quint32 noReply = v(offsetof(LINK_STATS, noReply));
    const quint32 wrongLength = v(offsetof(LINK_STATS, wrongLength));
    const quint32 rejected = v(offsetof(LINK_STATS, rejected));
    // The failed figure adds the three kinds of failure in 64 bits, so that large counters do not
    // wrap.
    QString line = QStringLiteral("station %1: %2 good replies, %3 failed (%4 no reply, %5 wrong "
                                  "length, %6 rejected), %7 retries, %8 dropped")
                       .arg(key())
                       .arg(v(offsetof(LINK_STATS, goodReplies)))
                       .arg(quint64(noReply) + wrongLength + rejected)
                       .arg(noReply)
                       .arg(wrongLength)
                       .arg(rejected)
                       .arg(v(offsetof(LINK_STATS, retries)))
                       .arg(v(offsetof(LINK_STATS, droppedExchanges)));
    const quint32 purgedWrites = v(offsetof(LINK_STATS, purgedWrites));
    const quint32 purgedReads = v(offsetof(LINK_STATS, purgedOnceReads));
    if (purgedWrites || purgedReads)
        line += QStringLiteral(", purged %1 writes and %2 one-shot reads")
                    .arg(purgedWrites)
                    .arg(purgedReads);
    if (const quint32 unbuildable = v(offsetof(LINK_STATS, unbuildable)))
        line += QStringLiteral(", %1 without a frame").arg(unbuildable);
    if (const quint32 failing = v(offsetof(LINK_STATS, consecutiveFailures)))
        line += QStringLiteral(", failing now (%1 in a row)").arg(failing);
    if (v(offsetof(LINK_STATS, replyTimeCount)) > 0)
        line += QStringLiteral(", reply %1 mean (%2..%3)")
                    .arg(milliseconds(v(offsetof(LINK_STATS, replyTimeMean))))
                    .arg(v(offsetof(LINK_STATS, replyTimeMin)) / 1000.0, 0, 'f', 3)
                    .arg(v(offsetof(LINK_STATS, replyTimeMax)) / 1000.0, 0, 'f', 3);
    return line;
}

QStringList StationStats::block() const
{
    QStringList lines;
    lines << QStringLiteral("station %1").arg(key());
    // While no reply time has been reported, the time rows print "none" instead of a 0 that could
    // be taken for a measurement.
    const bool anyTime = value(offsetof(LINK_STATS, replyTimeCount)) > 0;
    for (const Field &f : fields) {
        QString text;
        switch (f.kind) {
        case Kind::Count:
            if (!has(f.offset))
                continue;
            text = QString::number(value(f.offset));
            break;
        case Kind::Time:
            if (!has(f.offset))
                continue;
            text = anyTime ? milliseconds(value(f.offset)) : QStringLiteral("none");
            break;
        case Kind::Sum:
            if (!has(f.offset) || !has(sumHighOffset))
                continue;
            text = anyTime ? milliseconds(static_cast<double>(quint64(value(sumHighOffset)) << 32 |
                                                              value(f.offset)))
                           : QStringLiteral("none");
            break;
        }
        // The label is padded to 26 characters on its right and the figure to 12 on its left,
        // which lines up the columns.
        lines << QStringLiteral("  %1  %2").arg(QLatin1String(f.label), -26).arg(text, 12);
    }
    return lines;
}

StationStats readStationStats(const DriverApi &api, int station)
{
    StationStats s;
    s.station = station >= 0 && station <= 255 ? station : TARVIK_OTHER_STATIONS;
    // The size has to be in the record before the call, as the driver reads it from there.
    s.stats.size = sizeof(LINK_STATS);
    const int filled = api.getLinkStats(s.station, &s.stats);
    // An answer of 0 or less counts as nothing filled, so each figure then reads as 0. A larger
    // answer is cut to the size of this record, so that has() cannot allow a read past its end.
    s.filled = filled > 0 ? qMin<quint32>(quint32(filled), sizeof(LINK_STATS)) : 0;
    return s;
}

QList<StationStats> stationsWithTraffic(const DriverApi &api)
{
    QList<StationStats> out;
    for (int station = 0; station <= 255; ++station) {
        const StationStats s = readStationStats(api, station);
        if (s.sawTraffic())
            out.append(s);
    }
    const StationStats other = readStationStats(api, TARVIK_OTHER_STATIONS);
    if (other.sawTraffic())
        out.append(other);
    return out;
}

QJsonObject stationsJson(const QList<StationStats> &stations)
{
    QJsonObject out;
    for (const StationStats &s : stations)
        out.insert(s.key(), s.toJson());
    return out;
}
