// Start values of the simulated memory and the values that change by
// themselves, from the command line and from a JSON file.
//
//   --set ADDR=HEXBYTES    bytes at a byte address: --set 0x80=3412
//   --counter AREA:ADDR    a word that counts up every tick: --counter 7:5
//   --toggle AREA:ADDR     a bit that flips every tick: --toggle 0:3
//
// JSON file (every member optional):
//   {"bytes":    {"0x80": "3412"},
//    "words":    [{"area": 7, "address": 0, "values": [4660, 1]}],
//    "bits":     [{"area": 0, "address": 3, "values": [1, 0, 1]}],
//    "counters": [{"area": 7, "address": 5}],
//    "toggles":  [{"area": 0, "address": 0}]}
#ifndef TARVIK_SIM_SIM_VALUES_H
#define TARVIK_SIM_SIM_VALUES_H

#include "controller_model.h"

#include <QtCore/QList>
#include <QtCore/QString>

struct LiveValue {
    int area = 0;
    int address = 0; // word number (counter) or bit number (toggle)
};

struct LiveValues {
    QList<LiveValue> counters;
    QList<LiveValue> toggles;

    // One tick: every counter adds 1 (wrapping at 0xFFFF), every toggle flips.
    void tick(ControllerModel &model) const;
};

// ADDR=HEXBYTES into the model; false with a message naming the text.
bool applySet(const QString &text, ControllerModel &model, QString *error);

// AREA:ADDR of a word area (counter) or a bit area (toggle).
bool parseLiveValue(const QString &text, bool word, LiveValue *value, QString *error);

// The JSON file: values into the model, live values appended to live.
bool loadValueFile(const QString &path, ControllerModel &model, LiveValues &live, QString *error);

#endif
