// poll --csv FILE: one line per cycle of the read list, for a spreadsheet or
// a plot. Columns: time (local, ISO 8601 with milliseconds), seconds since
// the start, one column per value shown (a variable of one value is named
// as it is, others name[0], name[1], ...; in each row's display format, so
// u32, i32 and float give one column per pair of words), and "stale": the names
// of the variables whose values are shown but not fresh (stale, an
// unconfirmed write or a write lost), separated by spaces. An unread value
// is an empty cell, never a number.
#ifndef TARVIK_HOST_POLL_CSV_H
#define TARVIK_HOST_POLL_CSV_H

#include "value_format.h"
#include "value_view.h"

#include <QtCore/QFile>
#include <QtCore/QList>
#include <QtCore/QString>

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
