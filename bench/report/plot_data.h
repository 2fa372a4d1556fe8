// The data files the figures of scripts/bench are drawn from (bench/plots.gp
// reads them with gnuplot): plain columns separated by blanks, one row a
// point, "?" for a value the run did not give.
//   lists.dat     items, then ms per build: single-station, its literal
//                 quadratic build, multi-station, its literal build
//   exchange.dat  kind, ns per exchange, instructions per exchange, the
//                 instructions without journal and statistics
//   line_use.dat  baud, exchanges per second / wire limit, the goal
#ifndef TARVIK_BENCH_REPORT_PLOT_DATA_H
#define TARVIK_BENCH_REPORT_PLOT_DATA_H

#include "report/figure.h"
#include "report/figures.h"

#include <QtCore/QList>
#include <QtCore/QString>

// Writes the three files into directory (made if missing); false with
// *error when one cannot be written.
bool writePlotData(const BenchInputs &in, const QList<Figure> &figures, const QString &directory,
                   QString *error);

#endif
