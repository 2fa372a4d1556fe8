// The results of Google Benchmark programs, read from their JSON output
// (--benchmark_out_format=json). With repetitions, every figure is the
// median over the repetitions of one run.
#ifndef TARVIK_BENCH_REPORT_GBENCH_RESULTS_H
#define TARVIK_BENCH_REPORT_GBENCH_RESULTS_H

#include <QtCore/QHash>
#include <QtCore/QJsonObject>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>

class GbenchResults
{
  public:
    // Reads one output file; false (with *error) when it cannot be read.
    bool load(const QString &path, QString *error);

    // A run is named as Google Benchmark names it without the suffixes it
    // adds ("/manual_time", "/real_time", "/iterations:1", ...): the first run
    // whose name equals run or begins with run + "/".
    bool has(const QString &run) const;
    // Why the run failed or was skipped; empty when it did not.
    QString error(const QString &run) const;
    // Median time of one iteration in nanoseconds; NaN when there is none.
    double timeNs(const QString &run) const;
    // Median of a counter; NaN when there is none.
    double counter(const QString &run, const QString &name) const;
    // A counter of the repetition whose counter `by` is the median one (the
    // lower of the middle two for an even count), so that figures taken
    // this way all come from one repetition; NaN when there is none.
    double counterAtMedianOf(const QString &run, const QString &by, const QString &name) const;

  private:
    QString find(const QString &run) const;
    double median(const QString &run, const QString &field, double scale) const;

    QHash<QString, QList<QJsonObject>> runs_; // iterations by run name
    QStringList order_;
};

#endif
