// One figure of the benchmark report: a measured value, the reference it is
// measured against in the same run, their ratio and the target it must meet.
#ifndef TARVIK_BENCH_REPORT_FIGURE_H
#define TARVIK_BENCH_REPORT_FIGURE_H

#include <QtCore/QJsonObject>
#include <QtCore/QList>
#include <QtCore/QString>

#include <limits>

enum class Unit { Nanoseconds, PerSecond, Count };

// A bound on the value or on the ratio (value / reference).
struct Check {
    enum Of { Value, Ratio };
    Of of;
    bool atMost; // true: <= bound, false: >= bound
    double bound;
};

struct Figure {
    static constexpr double kNone = std::numeric_limits<double>::quiet_NaN();

    QString id;    // stable key in the JSON output
    QString group; // heading the figure is listed under
    QString name;
    double value = kNone;
    Unit unit = Unit::Nanoseconds;
    double reference = kNone;
    Unit referenceUnit = Unit::Nanoseconds;
    QString referenceName; // what the reference is
    QList<Check> checks;   // none: the figure is for information
    QString missing;       // why there is no value
    QString note;

    enum class Met { Yes, No, Info, Missing };

    double ratio() const;
    Met met() const;
    QString targetText() const;
    QString valueText() const;
    QString referenceText() const;
    QString ratioText() const;
    QString metText() const;
    QJsonObject toJson() const;
};

// A value in its unit, scaled for reading: "717 ns", "12.7 ms", "13.9 k/s".
QString formatValue(double v, Unit unit);

#endif
