// The live table of `poll`: on a terminal it is redrawn in place, with the
// status lines under it; otherwise each change of a value is printed as a
// plain line with the time it was seen, and the status lines only at the end.
#ifndef TARVIK_HOST_VALUE_VIEW_H
#define TARVIK_HOST_VALUE_VIEW_H

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>

struct ValueRow {
    QString name;
    QString where; // "area 7 at 10"
    bool bits = false;
    QList<int> values;
};

// "1 0 1" for bits, "1500 7" for words.
QString formatValues(const ValueRow &row);

class ValueView
{
  public:
    explicit ValueView(bool terminal) : terminal(terminal) {}

    void update(const QList<ValueRow> &rows, const QStringList &statusLines, double seconds);
    // Prints the final table (plain) and leaves the terminal tidy.
    void finish(const QList<ValueRow> &rows, const QStringList &statusLines);

  private:
    bool terminal;
    int drawnLines = 0;
    QList<QList<int>> lastValues;
};

#endif
