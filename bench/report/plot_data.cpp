/*
 * Writes three space-separated tables for plotting: lists.dat, exchange.dat and line_use.dat. List
 * times come straight from the benchmark runs, while the other two tables look up collected
 * figures by id. Rows are fixed by the loops in writePlotData(), so a missing measurement leaves
 * its row in place. The texts are all built before the first file is written.
 */
#include "report/plot_data.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTextStream>

#include <cmath>

namespace
{

// A NaN becomes "?" so that the columns after it keep their positions. Other values get eight
// significant digits: 1234567.891 is written as 1234567.9.
QString number(double v)
{
    return std::isnan(v) ? QStringLiteral("?") : QString::number(v, 'g', 8);
}

double timeMs(const BenchInputs &in, const QString &run)
{
    const auto it = in.results.constFind(QStringLiteral("lists_bench"));
    // has() is asked as well because error() returns an empty string both for a run that succeeded
    // and for one that does not exist.
    if (it == in.results.constEnd() || !it->has(run) || !it->error(run).isEmpty())
        return Figure::kNone;
    return it->timeNs(run) / 1e6;
}

// The pointer refers into the caller's list and holds only while that list is unchanged. With
// duplicate ids the first wins.
const Figure *byId(const QList<Figure> &figures, const QString &id)
{
    for (const Figure &f : figures)
        if (f.id == id)
            return &f;
    return nullptr;
}

double valueOf(const QList<Figure> &figures, const QString &id)
{
    const Figure *f = byId(figures, id);
    return f ? f->value : Figure::kNone;
}

bool writeFile(const QString &path, const QString &text, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text) ||
        file.write(text.toUtf8()) < 0) {
        *error = QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}

} // namespace

bool writePlotData(const BenchInputs &in, const QList<Figure> &figures, const QString &directory,
                   QString *error)
{
    if (!QDir().mkpath(directory)) {
        *error = QStringLiteral("cannot make %1").arg(directory);
        return false;
    }
    const QDir dir(directory);

    QString lists = QStringLiteral("# items single single_literal multi multi_literal (ms)\n");
    for (int items : {1000, 10000, 100000}) {
        const QString n = QString::number(items);
        lists += QStringLiteral("%1 %2 %3 %4 %5\n")
                     .arg(n, number(timeMs(in, QStringLiteral("BM_SingleStation/") + n)),
                          number(timeMs(in, QStringLiteral("BM_SingleStationLiteral/") + n)),
                          number(timeMs(in, QStringLiteral("BM_MultiStation/") + n)),
                          number(timeMs(in, QStringLiteral("BM_MultiStationLiteral/") + n)));
    }

    QString exchanges = QStringLiteral("# kind ns instructions instructions_without_diagnostics\n");
    for (const char *kind : {"link-read", "screen-read", "bit-write", "relay-read"}) {
        const QString id = QStringLiteral("exchange.") + QLatin1String(kind);
        const double instructions = valueOf(figures, id + QStringLiteral(".instructions"));
        const double diagnostics = valueOf(figures, id + QStringLiteral(".diagnostics"));
        // If either operand is NaN the difference is NaN too, so the last column shows "?" rather
        // than a misleading count.
        exchanges +=
            QStringLiteral("%1 %2 %3 %4\n")
                .arg(QLatin1String(kind), number(valueOf(figures, id + QStringLiteral(".cost"))),
                     number(instructions), number(instructions - diagnostics));
    }

    QString lineUse = QStringLiteral("# baud use goal\n");
    for (int baud : {9600, 115200, 921600}) {
        const Figure *f = byId(figures, QStringLiteral("pty.line_use.%1").arg(baud));
        // The goal is the bound of the first check, so the order of a figure's checks matters
        // here.
        const double goal = f && !f->checks.isEmpty() ? f->checks.first().bound : Figure::kNone;
        lineUse +=
            QStringLiteral("%1 %2 %3\n")
                .arg(QString::number(baud), number(f ? f->ratio() : Figure::kNone), number(goal));
    }

    // Stops at the first failure, so error describes that file; files written before it stay on
    // disk.
    return writeFile(dir.filePath(QStringLiteral("lists.dat")), lists, error) &&
           writeFile(dir.filePath(QStringLiteral("exchange.dat")), exchanges, error) &&
           writeFile(dir.filePath(QStringLiteral("line_use.dat")), lineUse, error);
}
