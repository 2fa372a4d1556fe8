// The reference host's configuration file (JSON):
//
// {
//   "line":    {"port": "/dev/pts/3", "baud": 9600, "dataBits": 8,
//               "parity": "none", "stopBits": 1, "replyTimeoutMs": 300},
//   "comInfo": {"blockSize": 32, "station": 1, "retryLimit": 2,
//               "multiStation": 0, "relayMode": 0, "localNode": 1,
//               "writeMode": 2},
//   "variables": [
//     {"name": "speed", "area": 7, "address": "10", "count": 2, "station": 1,
//      "format": "dec", "wordOrder": "low-first"}
//   ]
// }
//
// Every member is optional and has the default shown; unknown members are
// errors, and so is a key given twice. line.baud must be a standard rate
// unless line.customBaud is true. The file must be a regular file of at
// most 1 MiB. A variable needs name, area (0..9) and address; count
// defaults to 1 (1..4096) and station to comInfo.station. The address is
// the address text of the area (address_text.h): for areas 0..4 a decimal
// word and one hex digit of bit ("12A" is bit 202, "20" bit 32), plain
// decimal otherwise. Areas 5..9 also take it as a JSON number, which reads
// the same there; in areas 0..4 a number is refused, since 20 could mean
// bit 20 ("14") or "20" (bit 32). "format" is dec, hex, signed, bin, u32,
// i32 or float; a 32-bit one (u32, i32, float) needs a word area and an even
// count, and only it takes "wordOrder" (low-first or high-first). Every
// variable must lie in the register image and within the reach of the line
// in the configured mode (comInfo.relayMode).
#ifndef TARVIK_HOST_HOST_CONFIG_H
#define TARVIK_HOST_HOST_CONFIG_H

#include "value_format.h"

#include <QtCore/QList>
#include <QtCore/QString>

struct LineConfig {
    QString port;
    int baud = 9600;
    bool customBaud = false; // a baud rate that is not a standard one
    int dataBits = 8;
    QString parity = QStringLiteral("none"); // none, even, odd
    int stopBits = 1;
    int replyTimeoutMs = 300;
    bool rs485 = false; // --rs485: the kernel's RS-485 mode (rs485.h)
};

struct ComInfoConfig {
    int blockSize = 32;
    int station = 1;
    int retryLimit = 2;
    int multiStation = 0;
    int relayMode = 0;
    int localNode = 1;
    int writeMode = 2;
};

struct VariableConfig {
    QString name;
    int area = 0;
    QString address;
    int count = 1;
    int station = 1;
    // "format" and "wordOrder": how its words are shown and, for u32, i32
    // and float, how a write of it takes its values (dec by default).
    ValueFormat format;

    bool isBitArea() const { return area <= 6; }
};

struct HostConfig {
    LineConfig line;
    ComInfoConfig comInfo;
    QList<VariableConfig> variables;

    // The variable of that name, or null.
    const VariableConfig *variable(const QString &name) const;
};

// Reads path into config. A bad file gives false and a message naming the
// file and, where it applies, the variable and the field.
bool loadHostConfig(const QString &path, HostConfig *config, QString *error);

// Whether text is an address in the notation of area (address_text.h).
bool isAddressText(int area, const QString &text);

// The address text's bit or word number, or -1 when it is not an address
// of the area.
int addressValue(int area, const QString &text);

// Whether count addresses from address lie in the register image and in
// the reach of the line in the mode (link or relay mode): false with the
// field at fault ("area", "address" or "count") and a message that gives
// the reachable range and the mode that would reach it.
bool checkReach(int area, int address, int count, bool relay, QString *field, QString *why);

// Whether the configuration file's baud rate (at path) is a standard one
// or allowed as custom: false and a message naming the file and field.
bool checkConfiguredBaud(const QString &path, const LineConfig &line, QString *error);

// Checks line settings given on the command line as well: false and a
// message naming the setting.
bool checkLineConfig(const LineConfig &line, QString *error);

#endif
