// poll --csv FILE: one line per cycle of the read list, for a spreadsheet or
// a plot, and one per period (csvPeriodMs) while no cycle ends, so that an
// outage is lines of its own, not a gap in the file. Columns: time (local,
// ISO 8601 with milliseconds), seconds since the start, one column per
// value (a variable of one value is named as it is, others name[0],
// name[1], ...; in each row's display format, so u32, i32 and float give one
// column per pair of words), and "stale": every variable that is not fresh
// and not unread, with its state, "name (port lost); name (station
// failed); name (max age); name (unconfirmed write); name (write lost)".
// An unread or stale value is an empty cell, never a number: a plot of the
// column shows the outage; a write not confirmed or lost shows the value
// the host wrote. In a run of several lines each name has its line in
// front: "ttyS1 speed[0]", "ttyS1 speed (port lost)".
#ifndef TARVIK_HOST_POLL_CSV_H
#define TARVIK_HOST_POLL_CSV_H

#include "value_format.h"
#include "value_view.h"

#include <QtCore/QFile>
#include <QtCore/QList>
#include <QtCore/QString>

// The longest time between two lines: the poll cycle's period when one
// is set (ratePeriodMs > 0), otherwise the display interval.
int csvPeriodMs(int intervalMs, int ratePeriodMs = 0);

class CsvLog
{
  public:
    // Creates (or empties) the file and writes the header line. false with
    // a message naming the file.
    bool open(const QString &path, const QList<ValueRow> &rows, QString *error);
    bool isOpen() const { return file.isOpen(); }
    void writeLine(double seconds, const QList<ValueRow> &rows);
    // false with a message when a line could not be written.
    bool close(QString *error);

  private:
    // The number of cells a row takes, read or not.
    int cellsOf(const ValueRow &row) const;

    QFile file;
    bool failed = false;
};

#endif
