// Where the controller keeps each memory area in its 256 bytes, and the
// values of a range read from a dump of that memory (the simulator's exit
// report). Bit n of bit area a is bit n % 8 of byte bitBase[a] + n / 8;
// word w of word area a is bytes wordBase[a - 7] + 2w (low) and + 2w + 1.
#ifndef TARVIK_SOAK_CONTROLLER_MEMORY_H
#define TARVIK_SOAK_CONTROLLER_MEMORY_H

#include <QtCore/QByteArray>
#include <QtCore/QString>

// The memory from its hex text (512 characters); empty when malformed.
QByteArray memoryFromHex(const QString &hex);

// Values of count bits or words at address of area, as the screens see
// them (one byte per bit, two per word, low byte first); empty when the
// range leaves the memory.
QByteArray valuesIn(const QByteArray &memory, int area, int address, int count);

#endif
