// The live table of `poll`: on a terminal it is redrawn in place from the
// top left corner (each line overwritten and cleared only behind its end,
// so nothing flickers), fitted to the terminal's width, with the settings
// line above and the status lines under it. Otherwise each change of a
// value or of its state is printed as a plain line with the time it was
// seen, and the table with the status lines at the end. On a terminal the
// final table after a live one lists every row, however tall.
#ifndef TARVIK_HOST_VALUE_VIEW_H
#define TARVIK_HOST_VALUE_VIEW_H

#include "value_format.h"
#include "value_state.h"

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>

struct ValueRow {
    QString line; // the line's port in a run of several lines, empty otherwise
    QString name;
    QString where; // "area 7 at 10"
    bool bits = false;
    int count = 0;
    ValueFormat format; // how its words are shown (shownFormat)
    QList<int> values;  // empty while unread: no number is ever shown for it
    VariableState state;
};

// The name with its line in front in a run of several lines ("ttyS1 speed"),
// the name alone otherwise.
QString lineAndName(const ValueRow &row);

// "1 0 1" for bits, "1500 7" for words in the row's format; "-" while unread.
QString valuesText(const ValueRow &row);

// "counter   area 7 at 5    fresh   0.1 s  17": the column heads, then one
// line per row, each value in its row's format; the columns are as wide as
// their longest entry. In a run of several lines the first column is the
// row's line.
QStringList tableLines(const QList<ValueRow> &rows);

// Cuts a line that is longer than columns - 1 (a full last column makes
// some terminals wrap); wraps a status line or a message at its ", ", "; " and " | " instead.
QString cutToWidth(const QString &line, int columns);
QStringList wrapToWidth(const QString &line, int columns);

// One picture of the live table before it is fitted to the terminal.
struct Screen {
    QStringList header;       // the settings line
    QStringList table;        // tableLines()
    QStringList status;       // the line status row first, then the other status lines
    QStringList notices;      // the latest messages held from stderr, oldest first
    QStringList trace;        // the latest trace lines held from stderr, oldest first
    long long traceLines = 0; // trace lines held so far
};

// The lines of a picture no taller than rows - 1 lines (a full last line
// would scroll) and no wider than columns - 1 characters. What does not
// fit is left out by rank: the value rows first (with a line saying how
// many rows did not fit), then the line status row, the messages, the
// settings line, the other status lines and last the trace. The lines kept
// stay in the order above (settings, table, status, messages, trace).
QStringList fitScreen(const Screen &screen, int columns, int rows);

// A trace line cut to the width keeps its end, which says what the frame
// was and how it went: "tx 02 67 46 ... | read words area 7 at 0, 2 words: good".
QString cutTraceLine(const QString &line, int columns);

class ValueView
{
  public:
    explicit ValueView(bool terminal) : terminal(terminal) {}

    // header: lines drawn above the table on a terminal (printed once, before
    // the first plain line, otherwise).
    void update(const QList<ValueRow> &rows, const QStringList &header,
                const QStringList &statusLines, double seconds);
    // Prints the final table: in place when the table was live, as plain
    // lines otherwise.
    void finish(const QList<ValueRow> &rows, const QStringList &header,
                const QStringList &statusLines);

  private:
    void draw(const QList<ValueRow> &rows, const QStringList &header,
              const QStringList &statusLines);
    // Writes lines from the top left corner, each cut to the width.
    void paint(const QStringList &lines, int columns);

    bool terminal;
    bool headerDone = false;
    bool drawn = false; // on a terminal: drawn in place at least once
    QList<ValueRow> last;
};

#endif
