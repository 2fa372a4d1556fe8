// The options of how values are judged and shown (maximum age, display
// format, CSV file, settings header) and the targets of an ad-hoc poll.
#ifndef TARVIK_HOST_VIEW_OPTIONS_H
#define TARVIK_HOST_VIEW_OPTIONS_H

#include "host_config.h"
#include "targets.h"
#include "value_format.h"

#include <QtCore/QCommandLineParser>
#include <QtCore/QList>
#include <QtCore/QString>

// A value whose last good reply is older than this is stale.
constexpr int defaultMaxAgeMs = 5000;

struct ViewOptions {
    int maxAgeMs = defaultMaxAgeMs;
    ValueFormat format;
    bool formatGiven = false; // --format: it overrides the variables' own where it fits
    QString csvPath;          // poll: one line per cycle of the read list
    bool quiet = false;       // no settings header
};

void addViewOptions(QCommandLineParser *parser);
// false with a message naming the option when one is not valid.
bool takeViewOptions(const QCommandLineParser &parser, ViewOptions *view, QString *error);

// The variables an ad-hoc poll reads: one per target, named as given
// ("7:10:4", or the configured variable's name). false with a message when
// two targets have one name.
bool variablesOf(const QList<Target> &targets, QList<VariableConfig> *variables, QString *error);

#endif
