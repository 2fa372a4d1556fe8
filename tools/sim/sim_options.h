// Command line of tarvik-sim.
#ifndef TARVIK_SIM_SIM_OPTIONS_H
#define TARVIK_SIM_SIM_OPTIONS_H

#include "controller_model.h"
#include "line_endpoint.h"
#include "simulator.h"

#include <QtCore/QStringList>

struct SimOptions {
    QString device; // empty: a new pseudo-terminal
    LineSettings line;
    SimBehaviour behaviour;
};

// Parses arguments, applying start values and faults to model. Returns 0 to
// go on, -1 after --help or --version (exit 0), or 2 after a usage error
// whose message has been printed.
int parseSimOptions(const QStringList &arguments, ControllerModel &model, SimOptions *options);

#endif
