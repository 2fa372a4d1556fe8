// Configurations of tarvik-host for the end-to-end tests, and the values a
// configured variable should show for a given controller memory.
#ifndef TARVIK_E2E_E2E_CONFIG_H
#define TARVIK_E2E_E2E_CONFIG_H

#include "controller_model.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>
#include <QtCore/QList>
#include <QtCore/QString>

namespace e2e
{

struct Variable {
    const char *name;
    int area;
    const char *address; // address text in the area's notation
    int count;
    int station = 1;
};

struct Settings {
    int blockSize = 32;
    int retryLimit = 2;
    int multiStation = 0;
    int relayMode = 0;
    int replyTimeoutMs = 200;
};

QJsonObject hostConfig(const QString &port, const QList<Variable> &variables,
                       const Settings &settings = Settings());

// Bit or word number of an address text: areas 0..4 "12A" = word 12, bit A.
int addressOf(int area, const QString &text);

// What the variable shows when the controller holds memory: 0/1 per bit or
// one number per word.
QList<int> expectedValues(const ControllerModel &memory, const Variable &variable);

// The numbers of a JSON array.
QList<int> numbers(const QJsonValue &array);

// A memory pattern with every byte different from its neighbours, as the
// value of --set (0x00=...), and as a model.
QString patternHex();
ControllerModel patternModel();

} // namespace e2e

#endif
