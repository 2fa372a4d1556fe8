// What the exchange loop has seen on the line, for the live view and the
// final report.
#ifndef TARVIK_HOST_LINE_STATS_H
#define TARVIK_HOST_LINE_STATS_H

#include <QtCore/QJsonObject>
#include <QtCore/QMap>
#include <QtCore/QString>
#include <QtCore/QStringList>

struct LineStats {
    qint64 frames = 0;        // frames sent
    qint64 exchanges = 0;     // exchanges finished, good or dropped
    qint64 goodReplies = 0;   // replies the driver accepted
    qint64 failedReplies = 0; // replies it rejected (or nothing received)
    qint64 retries = 0;       // failed replies whose frame is sent again (code 0)
    qint64 drops = 0;         // exchanges dropped after the retries
    qint64 lineLost = 0;      // times the line was lost
    qint64 reopened = 0;      // times it came back
    qint64 lateBytes = 0;     // input discarded before a frame: late or stray bytes
    qint64 settles = 0;       // waits for a quiet line after a reply that was not good
    qint64 noisySettles = 0;  // of them, those that ended without the line going quiet
    qint64 quietTimeUs = 0;   // wait for trailing bytes after a complete reply
    qint64 settleTimeUs = 0;  // quiet time a settle waits for
    QMap<int, qint64> codes;  // result code -> how often DataCom returned it
    QStringList warnings;     // settings that put the values at risk, in words
    double seconds = 0.0;     // time since the loop started

    double exchangesPerSecond() const { return seconds > 0.0 ? exchanges / seconds : 0.0; }
    QJsonObject toJson() const;
    // One line: "412 exchanges (205.3/s), 830 good, 12 failed replies, ...,
    // codes 0 (reply failed, frame sent again) x12, 1 (good reply) x830"
    QString summary() const;
};

#endif
