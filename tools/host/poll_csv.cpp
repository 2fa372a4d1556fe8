/*
 * Writes a CSV log whose columns are fixed when it is opened. open() lays down the header from the
 * rows, and writeLine() fills the same columns once per call. Both take their cell counts from
 * cellsOf(), so rows must keep their order, count and format between the calls. A failed write
 * does not stop the log: it is remembered and reported by close().
 */
#include "poll_csv.h"

#include <QtCore/QDateTime>
#include <QtCore/QStringList>

namespace
{

// A cell as RFC 4180 wants it: quoted when it holds a comma, a quote or a
// line break.
QString cell(const QString &text)
{
    if (!text.contains(',') && !text.contains('"') && !text.contains('\n'))
        return text;
    QString quoted = text;
    // Inner quotes are doubled before the outer ones go on, so that the outer ones stay single: 5"
    // pipe, long becomes "5"" pipe, long".
    quoted.replace('"', QStringLiteral("\"\""));
    return '"' + quoted + '"';
}

} // namespace

int csvPeriodMs(int intervalMs, int ratePeriodMs)
{
    return ratePeriodMs > 0 ? ratePeriodMs : intervalMs;
}

int CsvLog::cellsOf(const ValueRow &row) const
{
    // An odd last word still gets a column: 5 words in a paired format give (5 + 1) / 2 = 3 cells.
    // Bits are not paired.
    if (!row.bits && row.format.pairs())
        return (row.count + 1) / 2;
    return row.count;
}

bool CsvLog::open(const QString &path, const QList<ValueRow> &rows, QString *error)
{
    file.setFileName(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) {
        *error = QStringLiteral("--csv: cannot write %1: %2").arg(path, file.errorString());
        return false;
    }
    QStringList header{QStringLiteral("time"), QStringLiteral("seconds")};
    for (const ValueRow &row : rows) {
        const int cells = cellsOf(row);
        for (int i = 0; i < cells; ++i)
            header << cell(cells == 1 ? lineAndName(row)
                                      : QStringLiteral("%1[%2]").arg(lineAndName(row)).arg(i));
    }
    header << QStringLiteral("stale");
    // Assigned, not or-ed, so a failure from an earlier file is forgotten. A header that cannot be
    // written leaves open() true and shows up in close().
    failed = file.write((header.join(',') + '\n').toUtf8()) < 0;
    return true;
}

void CsvLog::writeLine(double seconds, const QList<ValueRow> &rows)
{
    QStringList line{QDateTime::currentDateTime().toString(Qt::ISODateWithMs),
                     QString::number(seconds, 'f', 3)};
    QStringList stale;
    for (const ValueRow &row : rows) {
        const int cells = cellsOf(row);
        QStringList values;
        if (row.state.state != ValueState::Unread && row.state.state != ValueState::Stale)
            values = formatValues(row.values, row.bits, row.format);
        // Runs over the header's cell count, not over values, so that later columns keep their
        // place when values is empty or short.
        for (int i = 0; i < cells; ++i)
            line << (i < values.size() ? cell(values.at(i)) : QString());
        // Not fresh, but the controller's once or the host's write.
        if (row.state.shownNotFresh())
            stale << QStringLiteral("%1 (%2)").arg(
                lineAndName(row), row.state.state == ValueState::Stale
                                      ? row.state.reason()
                                      : QString::fromLatin1(stateName(row.state.state)));
    }
    line << cell(stale.join(QStringLiteral("; ")));
    if (file.write((line.join(',') + '\n').toUtf8()) < 0)
        failed = true;
}

bool CsvLog::close(QString *error)
{
    if (!file.isOpen())
        return true;
    // QFile buffers its writes, so a full disk may show only at this flush; the check has to come
    // after it.
    file.flush();
    if (failed || file.error() != QFileDevice::NoError) {
        *error =
            QStringLiteral("--csv: writing %1 failed: %2").arg(file.fileName(), file.errorString());
        file.close();
        return false;
    }
    file.close();
    return true;
}
