#include "value_view.h"

#include "terminal.h"

#include <cstdio>
#include <unistd.h>

namespace
{

int nameWidth(const QList<ValueRow> &rows)
{
    int width = 4;
    for (const ValueRow &row : rows)
        width = qMax(width, row.name.size());
    return width;
}

void printLine(const QString &line)
{
    std::fputs(line.toLocal8Bit().constData(), stdout);
    std::fputc('\n', stdout);
}

int stateWidth(const QList<ValueRow> &rows)
{
    int width = 6;
    for (const ValueRow &row : rows)
        width = qMax(width, int(qstrlen(stateName(row.state.state))));
    return width;
}

// What a plain line says about a value that is shown but not fresh:
// " (stale: 5.1 s old)", " (stale: station failed, 0.3 s old)",
// " (write lost, 0.3 s old)", " (unconfirmed write)".
QString notFreshNote(const VariableState &state)
{
    QStringList parts;
    if (state.state == ValueState::Stale) {
        if (state.stationFailed || state.portLost)
            parts << state.reason();
    } else {
        parts << QLatin1String(stateName(state.state));
    }
    if (state.ageMs >= 0)
        parts << QStringLiteral("%1 old").arg(ageText(state.ageMs));
    const QString text = parts.join(QStringLiteral(", "));
    return state.state == ValueState::Stale ? QStringLiteral(" (stale: %1)").arg(text)
                                            : QStringLiteral(" (%1)").arg(text);
}

} // namespace

QString valuesText(const ValueRow &row)
{
    if (row.state.state == ValueState::Unread)
        return QStringLiteral("-");
    const QStringList parts = formatValues(row.values, row.bits, row.format);
    return parts.isEmpty() ? QStringLiteral("(unreadable)") : parts.join(' ');
}

QStringList tableLines(const QList<ValueRow> &rows)
{
    const int width = nameWidth(rows);
    const int states = stateWidth(rows);
    QStringList lines;
    lines << QStringLiteral("%1  %2  %3  %4  %5")
                 .arg(QStringLiteral("name").leftJustified(width),
                      QStringLiteral("where").leftJustified(14),
                      QStringLiteral("state").leftJustified(states),
                      QStringLiteral("age").rightJustified(6), QStringLiteral("values"));
    for (const ValueRow &row : rows)
        lines << QStringLiteral("%1  %2  %3  %4  %5")
                     .arg(row.name.leftJustified(width), row.where.leftJustified(14),
                          QString::fromLatin1(stateName(row.state.state)).leftJustified(states),
                          ageText(row.state.ageMs).rightJustified(6), valuesText(row));
    return lines;
}

QString cutToWidth(const QString &line, int columns)
{
    const int room = qMax(10, columns - 1);
    if (line.size() <= room)
        return line;
    return line.left(room - 3) + QStringLiteral("...");
}

QStringList wrapToWidth(const QString &line, int columns)
{
    const int room = qMax(10, columns - 1);
    QStringList out;
    QString rest = line;
    while (rest.size() > room) {
        // The last separator that still fits; the break goes after it.
        int at = -1;
        for (const QString &sep : {QStringLiteral(" | "), QStringLiteral(", ")}) {
            const int found = rest.lastIndexOf(sep, room - sep.size());
            if (found > 0 && found + sep.size() > at)
                at = found + sep.size();
        }
        if (at <= 0) {
            out << cutToWidth(rest, columns);
            return out;
        }
        QString piece = rest.left(at);
        while (piece.endsWith(' '))
            piece.chop(1);
        out << piece;
        rest = QStringLiteral("  ") + rest.mid(at);
    }
    out << rest;
    return out;
}

void ValueView::draw(const QList<ValueRow> &rows, const QStringList &header,
                     const QStringList &statusLines)
{
    const int columns = terminalColumns(STDOUT_FILENO);
    // A table taller than the terminal would scroll and spoil the redraw
    // from the top: the rows that do not fit are left out, and said so.
    const int height = terminalRows(STDOUT_FILENO) - 1;
    QStringList lines;
    for (const QString &h : header)
        lines += wrapToWidth(h, columns);
    QStringList status;
    for (const QString &s : statusLines)
        status += wrapToWidth(s, columns);
    const QStringList table = tableLines(rows);
    const int room = qMax(2, height - lines.size() - status.size());
    if (table.size() > room) {
        lines += table.mid(0, room - 1);
        lines << QStringLiteral("... %1 more rows (a taller terminal shows them)")
                     .arg(table.size() - (room - 1));
    } else {
        lines += table;
    }
    lines += status;

    QByteArray out(cursorHome);
    for (const QString &line : lines) {
        out += cutToWidth(line, columns).toLocal8Bit();
        out += clearToLineEnd;
        out += '\n';
    }
    out += clearToScreenEnd;
    drawn = true;
    std::fwrite(out.constData(), 1, static_cast<size_t>(out.size()), stdout);
    std::fflush(stdout);
}

void ValueView::update(const QList<ValueRow> &rows, const QStringList &header,
                       const QStringList &statusLines, double seconds)
{
    if (terminal) {
        draw(rows, header, statusLines);
        return;
    }
    if (!headerDone) {
        for (const QString &h : header)
            printLine(h);
        headerDone = true;
    }
    const int width = nameWidth(rows);
    for (int i = 0; i < rows.size(); ++i) {
        const ValueRow &row = rows.at(i);
        const bool seen = i < last.size();
        const ValueState was = seen ? last.at(i).state.state : ValueState::Unread;
        const bool changed = !seen || last.at(i).values != row.values;
        // A stale value is printed again when the reason changes.
        const bool otherReason = seen && row.state.state == ValueState::Stale &&
                                 last.at(i).state.reason() != row.state.reason();
        QString note;
        if (row.state.state == ValueState::Fresh && (changed || was != ValueState::Fresh))
            note = QString();
        else if (row.state.shownNotFresh() && (was != row.state.state || otherReason))
            note = notFreshNote(row.state);
        else
            continue;
        printLine(QStringLiteral("[%1 s] %2 = %3%4")
                      .arg(seconds, 6, 'f', 2)
                      .arg(row.name.leftJustified(width), valuesText(row), note));
    }
    last = rows;
    std::fflush(stdout);
}

void ValueView::finish(const QList<ValueRow> &rows, const QStringList &header,
                       const QStringList &statusLines)
{
    // A table that was live is drawn once more in place; one that shows
    // only the end (poll --once) is printed where the cursor is, without
    // taking the screen.
    if (terminal && drawn) {
        draw(rows, header, statusLines);
        return;
    }
    // On a terminal the lines still fit its width.
    const int columns = terminal ? terminalColumns(STDOUT_FILENO) : 0;
    if (!headerDone) {
        for (const QString &h : header) {
            for (const QString &piece : terminal ? wrapToWidth(h, columns) : QStringList{h})
                printLine(piece);
        }
        headerDone = true;
    }
    for (const QString &line : tableLines(rows))
        printLine(terminal ? cutToWidth(line, columns) : line);
    for (const QString &line : statusLines) {
        for (const QString &piece : terminal ? wrapToWidth(line, columns) : QStringList{line})
            printLine(piece);
    }
    std::fflush(stdout);
}
