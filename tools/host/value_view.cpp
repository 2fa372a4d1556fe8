#include "value_view.h"

#include <QtCore/QStringList>

#include <cstdio>
#include <sys/ioctl.h>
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

// Lines longer than the terminal would wrap and spoil the redraw in place.
QString fitted(const QString &line)
{
    winsize size{};
    if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_col < 20)
        return line;
    return line.left(size.ws_col - 1);
}

void printLine(const QString &line)
{
    std::fputs(line.toLocal8Bit().constData(), stdout);
    std::fputc('\n', stdout);
}

} // namespace

QString formatValues(const ValueRow &row)
{
    QStringList parts;
    for (const int v : row.values)
        parts << QString::number(v);
    return parts.isEmpty() ? QStringLiteral("(unreadable)") : parts.join(' ');
}

void ValueView::update(const QList<ValueRow> &rows, const QStringList &statusLines, double seconds)
{
    const int width = nameWidth(rows);
    if (terminal) {
        if (drawnLines > 0)
            std::printf("\x1b[%dA", drawnLines);
        for (const ValueRow &row : rows) {
            const QString line = QStringLiteral("%1  %2  %3")
                                     .arg(row.name.leftJustified(width),
                                          row.where.leftJustified(14), formatValues(row));
            std::printf("\x1b[2K%s\n", fitted(line).toLocal8Bit().constData());
        }
        for (const QString &line : statusLines)
            std::printf("\x1b[2K%s\n", fitted(line).toLocal8Bit().constData());
        // A line fewer than last time leaves the old one below: clear it.
        for (int i = rows.size() + statusLines.size(); i < drawnLines; ++i)
            std::printf("\x1b[2K\n");
        const int drawn = rows.size() + statusLines.size();
        if (drawnLines > drawn)
            std::printf("\x1b[%dA", drawnLines - drawn);
        drawnLines = drawn;
        std::fflush(stdout);
        return;
    }
    for (int i = 0; i < rows.size(); ++i) {
        if (i < lastValues.size() && lastValues.at(i) == rows.at(i).values)
            continue;
        printLine(QStringLiteral("[%1 s] %2 = %3")
                      .arg(seconds, 6, 'f', 2)
                      .arg(rows.at(i).name.leftJustified(width), formatValues(rows.at(i))));
    }
    lastValues.clear();
    for (const ValueRow &row : rows)
        lastValues.append(row.values);
    std::fflush(stdout);
}

void ValueView::finish(const QList<ValueRow> &rows, const QStringList &statusLines)
{
    if (terminal) {
        update(rows, statusLines, 0.0);
        return;
    }
    const int width = nameWidth(rows);
    for (const ValueRow &row : rows)
        printLine(QStringLiteral("%1  %2  %3")
                      .arg(row.name.leftJustified(width), row.where.leftJustified(14),
                           formatValues(row)));
    for (const QString &line : statusLines)
        printLine(line);
    std::fflush(stdout);
}
