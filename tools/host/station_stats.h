// The driver's link statistics per station (GetLinkStats), read with the
// record's size field and shown as text or JSON. Reply times are those this
// host reports, in microseconds.
#ifndef TARVIK_HOST_STATION_STATS_H
#define TARVIK_HOST_STATION_STATS_H

#include "driver_api.h"

#include <QtCore/QJsonObject>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <cstddef>

struct StationStats {
    int station = 0; // 0..255, or TARVIK_OTHER_STATIONS for the shared slot
    LINK_STATS stats{};
    quint32 filled = 0; // bytes the driver filled

    // Whether the driver filled the 32-bit field at this offset.
    bool has(std::size_t offset) const { return offset + 4 <= filled; }
    // The field at this offset, 0 when the driver did not fill it.
    quint32 value(std::size_t offset) const;
    // Whether any figure is not 0.
    bool sawTraffic() const;
    // "1", or "other" for the shared slot.
    QString key() const;

    // All figures the driver filled, by the record's field names
    // (replyTimeSumUs for the two halves of the sum), times with Us for
    // microseconds (replyTimeMeanUs).
    QJsonObject toJson() const;
    // "station 1: 830 good replies, 12 failed (3 no reply, 2 wrong length,
    // 7 rejected), 9 retries, 3 dropped, reply 1.100 ms mean (0.950..3.200)"
    QString compactLine() const;
    // One readable line per figure, under a "station 1" heading.
    QStringList block() const;
};

// One station's statistics (any number outside 0..255: the shared slot).
StationStats readStationStats(const DriverApi &api, int station);

// The stations 0..255 that saw traffic, by number, then the shared slot when
// it did.
QList<StationStats> stationsWithTraffic(const DriverApi &api);

// {"1": {...}, "2": {...}}
QJsonObject stationsJson(const QList<StationStats> &stations);

#endif
