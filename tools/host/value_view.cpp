#include "value_view.h"

#include "host_messages.h"
#include "terminal.h"

#include <algorithm>
#include <cstdio>
#include <unistd.h>

namespace
{

int nameWidth(const QList<ValueRow> &rows)
{
    // 4 is the length of the heading "name", so the column is never narrower than its title.
    int width = 4;
    for (const ValueRow &row : rows)
        width = qMax(width, row.name.size());
    return width;
}

// 0 when no row names a line (a run of one line has no line column).
int lineWidth(const QList<ValueRow> &rows)
{
    int width = 0;
    for (const ValueRow &row : rows)
        width = qMax(width, row.line.size());
    return width > 0 ? qMax(width, 4) : 0;
}

// The line column and its gap, or nothing without one.
QString lineCell(const QString &text, int width)
{
    return width > 0 ? text.leftJustified(width) + QStringLiteral("  ") : QString();
}

void printLine(const QString &line)
{
    std::fputs(line.toLocal8Bit().constData(), stdout);
    std::fputc('\n', stdout);
}

// The where column is as wide as its longest entry ("station 12 area 8
// at 1000" in multi-station mode), at least as wide as "area 8 at 1000".
int whereWidth(const QList<ValueRow> &rows)
{
    int width = 14;
    for (const ValueRow &row : rows)
        width = qMax(width, row.where.size());
    return width;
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

QString lineAndName(const ValueRow &row)
{
    return row.line.isEmpty() ? row.name : QStringLiteral("%1 %2").arg(row.line, row.name);
}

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
    const int wheres = whereWidth(rows);
    const int states = stateWidth(rows);
    const int lines_ = lineWidth(rows);
    QStringList lines;
    lines << lineCell(QStringLiteral("line"), lines_) +
                 QStringLiteral("%1  %2  %3  %4  %5")
                     .arg(QStringLiteral("name").leftJustified(width),
                          QStringLiteral("where").leftJustified(wheres),
                          QStringLiteral("state").leftJustified(states),
                          QStringLiteral("age").rightJustified(6), QStringLiteral("values"));
    for (const ValueRow &row : rows)
        lines << lineCell(row.line, lines_) +
                     QStringLiteral("%1  %2  %3  %4  %5")
                         .arg(row.name.leftJustified(width), row.where.leftJustified(wheres),
                              QString::fromLatin1(stateName(row.state.state)).leftJustified(states),
                              ageText(row.state.ageMs).rightJustified(6), valuesText(row));
    return lines;
}

QString cutToWidth(const QString &line, int columns)
{
    // With 80 columns the room is 79: a longer line keeps 76 characters and ends in "...". The
    // floor of 10 keeps room - 3 positive on a tiny width.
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
        for (const QString &sep :
             {QStringLiteral(" | "), QStringLiteral(", "), QStringLiteral("; ")}) {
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

QString cutTraceLine(const QString &line, int columns)
{
    const int room = qMax(10, columns - 1);
    if (line.size() <= room)
        return line;
    const int end = line.lastIndexOf(QStringLiteral(" | "));
    const QString tail = end < 0 ? QString() : line.mid(end);
    const QString gap = QStringLiteral(" ...");
    const int head = room - tail.size() - gap.size();
    if (tail.isEmpty() || head < 10)
        return cutToWidth(line, columns);
    return line.left(head) + gap + tail;
}

namespace
{

// A part of the picture that is shown whole or not at all.
struct Block {
    int order; // where it goes on the screen
    QStringList lines;
};

} // namespace

QStringList fitScreen(const Screen &screen, int columns, int rows)
{
    int room = qMax(2, rows - 1);
    // The table first: as many value rows as fit, the rest counted.
    QStringList table = screen.table;
    if (table.size() > room) {
        const int shown = room - 1;
        table = table.mid(0, shown);
        table << QStringLiteral("... %1 more rows (the summary at the end lists every row)")
                     .arg(screen.table.size() - shown);
    }
    room -= table.size();

    // Then the rest, by rank.
    enum Order { Header, Status, Notices, TraceCount, Trace };
    QList<Block> ranked;
    const auto wrapped = [columns](const QStringList &lines) {
        QStringList out;
        for (const QString &line : lines)
            out += wrapToWidth(line, columns);
        return out;
    };
    if (!screen.status.isEmpty())
        ranked.append({Status * 1000, wrapped({screen.status.first()})});
    // The latest message first.
    for (int i = screen.notices.size() - 1; i >= 0; --i)
        ranked.append({Notices * 1000 + i, wrapped({screen.notices.at(i)})});
    if (!screen.header.isEmpty())
        ranked.append({Header * 1000, wrapped(screen.header)});
    for (int i = 1; i < screen.status.size(); ++i)
        ranked.append({Status * 1000 + i, wrapped({screen.status.at(i)})});
    if (screen.traceLines > 0)
        ranked.append({TraceCount * 1000,
                       {QStringLiteral("trace: %1 lines, the latest below (all of them: "
                                       "--trace-file FILE)")
                            .arg(screen.traceLines)}});
    for (int i = screen.trace.size() - 1; i >= 0; --i)
        ranked.append({Trace * 1000 + i, {cutTraceLine(screen.trace.at(i), columns)}});

    QList<Block> kept;
    for (const Block &block : ranked) {
        if (block.lines.size() > room)
            continue;
        room -= block.lines.size();
        kept.append(block);
    }
    std::stable_sort(kept.begin(), kept.end(),
                     [](const Block &a, const Block &b) { return a.order < b.order; });
    QStringList lines;
    auto next = kept.cbegin();
    for (; next != kept.cend() && next->order < Status * 1000; ++next)
        lines += next->lines;
    lines += table;
    for (; next != kept.cend(); ++next)
        lines += next->lines;
    for (QString &line : lines)
        line = cutToWidth(line, columns);
    return lines;
}

void ValueView::draw(const QList<ValueRow> &rows, const QStringList &header,
                     const QStringList &statusLines)
{
    const int columns = terminalColumns(STDOUT_FILENO);
    // A picture taller than the terminal would scroll and spoil the redraw
    // from the top: fitScreen leaves out what does not fit.
    Screen screen;
    screen.header = header;
    screen.table = tableLines(rows);
    screen.status = statusLines;
    const host_messages::Held held = host_messages::held();
    screen.notices = held.notices;
    screen.trace = held.trace;
    screen.traceLines = held.traceLines;
    const QStringList lines = fitScreen(screen, columns, terminalRows(STDOUT_FILENO));
    paint(lines, columns);
}

void ValueView::paint(const QStringList &lines, int columns)
{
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
    const int lines = lineWidth(rows);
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
        printLine(QStringLiteral("[%1 s] %2%3 = %4%5")
                      .arg(seconds, 6, 'f', 2)
                      .arg(lineCell(row.line, lines), row.name.leftJustified(width),
                           valuesText(row), note));
    }
    last = rows;
    std::fflush(stdout);
}

void ValueView::finish(const QList<ValueRow> &rows, const QStringList &header,
                       const QStringList &statusLines)
{
    // A table that was live is drawn once more from the top, whole this
    // time: every row and every status line, however tall (what does not
    // fit scrolls up, into the terminal's history). One that shows only the
    // end (poll --once) is printed where the cursor is, without taking the
    // screen.
    if (terminal && drawn) {
        const int columns = terminalColumns(STDOUT_FILENO);
        QStringList lines;
        for (const QString &h : header)
            lines += wrapToWidth(h, columns);
        lines += tableLines(rows);
        for (const QString &s : statusLines)
            lines += wrapToWidth(s, columns);
        paint(lines, columns);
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
