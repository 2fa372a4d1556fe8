// Which benchmark run gives which figure of the report, against which
// reference and target.
#ifndef TARVIK_BENCH_REPORT_FIGURES_H
#define TARVIK_BENCH_REPORT_FIGURES_H

#include "report/figure.h"
#include "report/gbench_results.h"

#include <QtCore/QHash>

struct BenchInputs {
    QString directory;                     // results directory (callgrind files)
    QHash<QString, GbenchResults> results; // by program: "exchange_bench", ...
    QHash<QString, QString> missing;       // program -> why it has no results
};

QList<Figure> collectFigures(const BenchInputs &in);

#endif
