// Start values of the simulated memory and the values that change by
// themselves, from the command line and from a JSON file. Addresses are
// written as the host writes them (address_text.h): in areas 0..4 a decimal
// word and one hex digit of bit ("20" is bit 32), plain decimal otherwise.
//
//   --set ADDR=HEXBYTES       bytes at a byte address: --set 0x80=3412
//   --counter AREA:ADDRESS    a word that counts up every tick: --counter 7:5
//   --toggle AREA:ADDRESS     a bit that flips every tick: --toggle 0:20 (bit 32)
//
// JSON file (every member optional):
//   {"bytes":    {"0x80": "3412"},
//    "words":    [{"area": 7, "address": "0", "values": [4660, 1]}],
//    "bits":     [{"area": 0, "address": "20", "values": [1, 0, 1]}],
//    "counters": [{"area": 7, "address": "5"}],
//    "toggles":  [{"area": 0, "address": "3"}]}
// "address" is the address text as a string, or a whole number read as the
// plain bit or word number, as files said before the text was taken: 20 is
// bit 20 of area 0 ("14"), "20" is bit 32.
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

// AREA:ADDRESS of a word area (counter) or a bit area (toggle), the
// address in the host's notation.
bool parseLiveValue(const QString &text, bool word, LiveValue *value, QString *error);

// "0:20 (bit 32)", "7:5": a live value as the tools write it.
QString liveValueText(const LiveValue &value);

// The JSON file: values into the model, live values appended to live.
bool loadValueFile(const QString &path, ControllerModel &model, LiveValues &live, QString *error);

#endif
