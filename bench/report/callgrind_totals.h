// Instruction totals of callgrind runs of exchange_count (and of
// screen_count, whose calls count as its exchanges here), kept in files
// named callgrind.<kind>.<exchanges> in the results directory, and those of
// the ARM build's exchange_count under qemu-arm.
#ifndef TARVIK_BENCH_REPORT_CALLGRIND_TOTALS_H
#define TARVIK_BENCH_REPORT_CALLGRIND_TOTALS_H

#include <QtCore/QString>

// Instructions per exchange of kind: the difference of the totals of the
// run with the most and the one with the fewest exchanges, divided by the
// difference of their exchange counts. NaN when there are not two runs.
double instructionsPerExchange(const QString &directory, const QString &kind);

// The same from the counting plugin of qemu-arm: files named
// armhf.<kind>.<exchanges> of "name: count" lines, the count of name
// ("instructions", "dmb", "ldrex", ...) per exchange.
double armhfPerExchange(const QString &directory, const QString &kind, const QString &name);

#endif
