// Numbers given on a command line or in a tool's configuration.
//
// A whole number is decimal ("-12", "1500") or hexadecimal with 0x ("0x1F");
// a leading zero is still decimal ("010" is ten), and a fraction, an exponent
// or trailing text is refused ("1.7", "1e3", "12abc"). A real number is
// decimal with an optional fraction and exponent and must be finite ("nan",
// "inf" are refused). Either is refused outside its range, so "1e20" or
// "1e18" never turns into a wrapped or saturated value.
#ifndef TARVIK_TOOLS_OPTION_NUMBERS_H
#define TARVIK_TOOLS_OPTION_NUMBERS_H

#include <QtCore/QString>
#include <QtCore/QtGlobal>

namespace tool_options
{

bool parseWhole(const QString &text, qint64 low, qint64 high, qint64 *value);
bool parseWhole(const QString &text, int low, int high, int *value);
bool parseReal(const QString &text, double low, double high, double *value);

// Whether a JSON number is a whole number in [low, high] (JSON keeps every
// number as a double: 1.5, 1e20 and 4294967296 are all refused for an int).
bool wholeJsonNumber(double number, qint64 low, qint64 high);

// "a whole number from 1 to 255", "a number from 0 to 1", for messages.
QString wholeRangeText(qint64 low, qint64 high);
QString realRangeText(double low, double high);

} // namespace tool_options

#endif
