/*
 * Gets the instruction cost of one exchange from callgrind files that differ in their exchange
 * count. Each file name gives the count and the file's contents the total; taking the slope
 * between the smallest and the largest count cancels the fixed cost of start-up and set-up.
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
    // A "totals:" number ends the search at once, while a "summary:" number is only kept until the
    // end of the file. With neither, -1 goes back and the caller drops the file.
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

} // namespace

double instructionsPerExchange(const QString &directory, const QString &kind)
{
    const QString prefix = QStringLiteral("callgrind.%1.").arg(kind);
    // QMap sorts by key, so the first and last entries are the fewest and the most exchanges
    // whatever order the directory lists.
    QMap<long long, double> totals; // exchanges -> instructions
    const QDir dir(directory);
    for (const QString &file : dir.entryList({prefix + QLatin1Char('*')}, QDir::Files)) {
        bool ok = false;
        const long long exchanges = file.mid(prefix.size()).toLongLong(&ok);
        const double total = ok ? totalOf(dir.filePath(file)) : -1;
        if (ok && total >= 0)
            totals.insert(exchanges, total);
    }
    if (totals.size() < 2)
        return std::numeric_limits<double>::quiet_NaN();
    const long long few = totals.firstKey();
    const long long many = totals.lastKey();
    // Keys are distinct, so the divisor is above 0. Example: 2,500,000 at 1,000 exchanges and
    // 20,500,000 at 11,000 give 18,000,000 / 10,000 = 1800.
    return (totals.last() - totals.first()) / double(many - few);
}
