/*
 * Derives a cost per exchange from instruction-count files whose names end in the number of
 * exchanges run. perExchange reads the total of each matching file through the reader it is
 * handed, totalOf or countOf, and divides the growth from the smallest run to the largest by the
 * extra exchanges, so a fixed start-up cost cancels out. A reader gives -1 for a file without a
 * usable number, which drops that file.
 */
#include "report/callgrind_totals.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QMap>

#include <limits>

namespace
{

// The "totals:" (or, failing that, "summary:") line of a callgrind output file.
double totalOf(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    double summary = -1;
    while (!f.atEnd()) {
        const QByteArray line = f.readLine().trimmed();
        bool ok = false;
        if (line.startsWith("totals:")) {
            const double v = line.mid(7).trimmed().split(' ').value(0).toDouble(&ok);
            if (ok)
                return v;
        } else if (line.startsWith("summary:")) {
            const double v = line.mid(8).trimmed().split(' ').value(0).toDouble(&ok);
            if (ok)
                summary = v;
        }
    }
    return summary;
}

// The count of a "name: count" line of a plugin output file.
double countOf(const QString &path, const QString &name)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray key = name.toLatin1() + ':';
    while (!f.atEnd()) {
        const QByteArray line = f.readLine().trimmed();
        bool ok = false;
        if (line.startsWith(key)) {
            const double v = line.mid(key.size()).trimmed().toDouble(&ok);
            return ok ? v : -1;
        }
    }
    return -1;
}

// (greatest total - least total) / (most exchanges - fewest exchanges) of
// the files prefix<exchanges>, each total read by totalOf.
template <typename Total>
double perExchange(const QString &directory, const QString &prefix, Total totalOf)
{
    QMap<long long, double> totals; // exchanges -> instructions
    const QDir dir(directory);
    for (const QString &file : dir.entryList({prefix + QLatin1Char('*')}, QDir::Files)) {
        bool ok = false;
        // With the prefix callgrind.link-read. the file callgrind.link-read.1000 leaves 1000; a
        // file with any other kind of ending is skipped.
        const long long exchanges = file.mid(prefix.size()).toLongLong(&ok);
        const double total = ok ? totalOf(dir.filePath(file)) : -1;
        if (ok && total >= 0)
            totals.insert(exchanges, total);
    }
    if (totals.size() < 2)
        return std::numeric_limits<double>::quiet_NaN();
    // QMap sorts by key, and its keys are distinct, so the divisor is above zero. Totals of
    // 250,000 for 100 exchanges and 1,950,000 for 1,100 give 1,700,000 / 1,000 = 1,700.
    const long long few = totals.firstKey();
    const long long many = totals.lastKey();
    return (totals.last() - totals.first()) / double(many - few);
}

} // namespace

double instructionsPerExchange(const QString &directory, const QString &kind)
{
    return perExchange(directory, QStringLiteral("callgrind.%1.").arg(kind), totalOf);
}

double armhfPerExchange(const QString &directory, const QString &kind, const QString &name)
{
    return perExchange(directory, QStringLiteral("armhf.%1.").arg(kind),
                       [&name](const QString &path) { return countOf(path, name); });
}
