// One run of the host: the loaded driver, the settings record the host owns
// and hands to it, the screen variables, and the exchange loop on the line.
#ifndef TARVIK_HOST_HOST_SESSION_H
#define TARVIK_HOST_HOST_SESSION_H

#include "driver_api.h"
#include "exchange_loop.h"
#include "host_config.h"
#include "value_state.h"

#include <QtCore/QList>

#include <memory>

struct HostSettings {
    HostConfig config;
    QString library;
    bool trace = false; // --trace: on stderr
    QString traceFile;  // --trace-file: to this file
    LineTiming timing;  // settle and quiet times of the line
    // Whether the configured variables go into the driver's cyclic read
    // list. read and write leave them out unless --poll-config asks for
    // them, so that what goes on the line is their own requests alone.
    bool pollVariables = true;
    int cyclePeriodMs = 0; // poll --rate: period of a turn of the read list
    // The line's place in the run, from 0. The first line works on the
    // driver's default instance through the legacy entry points, as a host
    // of one line always has; every other line on an instance of its own,
    // created through the context interface.
    int lineIndex = 0;
    // Whether the run has more lines than this one: its trace lines then
    // begin with its port.
    bool severalLines = false;
};

// The most lines one run polls (a panel has two to four serial ports).
constexpr int maxHostLines = 8;

class HostSession
{
  public:
    ~HostSession();

    // Loads the driver (for a line after the first, creates its instance),
    // registers the settings record and the callback,
    // builds the cyclic read list from the variables (when pollVariables)
    // and starts the
    // exchange loop on the line. false with a message on any failure.
    bool start(const HostSettings &settings, QString *error);
    void stop();

    // The port as the configuration or --port gave it: the name of the line
    // in what a run of several lines prints.
    const QString &lineName() const { return settings.config.line.port; }
    const DriverApi &driver() const { return api; }
    ExchangeLoop &loop() { return *exchange; }
    COM_INFO &comInfo() { return *info; }
    const HostConfig &config() const { return settings.config; }
    const LineTiming &timing() const { return settings.timing; }
    // The configured variables, followed after every exchange. Under
    // loop().lock().
    ValueWatch &watch() { return *values; }

    // Values of a range from the driver's image, with their state, from
    // one moment (no maximum age: only the driver's quality and a lost port
    // make them stale). The values are empty while unread or when the
    // driver refuses the address text.
    QList<int> readImage(int area, const QString &addrText, int station, int count,
                         VariableState *state);

    // The station a request of the host carries: its own in multi-station
    // operation, the configured station otherwise.
    int stationFor(int station) const;

  private:
    HostSettings settings;
    DriverApi api;
    TarvikContext *context = nullptr; // the line's own instance, if created
    COM_INFO *info = nullptr;
    QList<VAR_ITEM *> items;
    std::unique_ptr<ValueWatch> values;
    std::unique_ptr<ExchangeLoop> exchange;
};

#endif
