// Ranges named on the command line of `read` and `write`.
//
//   read:  NAME | AREA:ADDRESS[:COUNT]          e.g. speed, 7:10:4, 0:12A:8
//   write: NAME=V[,V...] | AREA:ADDRESS=V[,V...] e.g. speed=1500, 7:10=1,0x20
//
// ADDRESS is the driver's address text of the area. Word values are
// 0..65535, -32768..-1 (stored as two's complement) or hex 0x0..0xFFFF; bit
// values 0 or 1; anything else refuses the target. A NAME takes area,
// address and station from the configured variable; a read of a NAME reads
// the variable's count, a write of a NAME takes at most that many values.
// An AREA:ADDRESS range must lie in the register image and in the line's
// reach in the configured mode.
#ifndef TARVIK_HOST_TARGETS_H
#define TARVIK_HOST_TARGETS_H

#include "host_config.h"

#include <QtCore/QList>
#include <QtCore/QString>

struct Target {
    QString text; // as given
    QString name; // variable name, or the text
    int area = 0;
    QString address;
    int station = 1;
    int count = 1;
    bool variable = false; // named a configured variable
    ValueFormat format;    // the configured variable's, else dec
    QList<int> values;     // writes: one per bit or word

    bool isBitArea() const { return area <= 6; }
};

// false with a message naming the argument when it is not a valid target.
// A range must lie in the register image and in the line's reach in the
// configured mode; for a one-shot read of bits, every byte the driver frames
// for it (oneShotLastUnit).
bool parsePollTarget(const QString &text, const HostConfig &config, Target *target, QString *error);
bool parseReadTarget(const QString &text, const HostConfig &config, Target *target, QString *error);
// A write takes 32-bit values (two words each, in the format's word order)
// in the format given (--format, null: none) or else the named variable's
// own format, when that is u32, i32 or float; a bit area or a variable of
// an odd count of words refuses them.
bool parseWriteTarget(const QString &text, const HostConfig &config, Target *target, QString *error,
                      const ValueFormat *given = nullptr);

// The last address a one-shot read of count units from address frames.
int oneShotLastUnit(int area, int address, int count);

#endif
