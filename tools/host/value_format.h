// How the live view, the plain lines and the CSV file show words: one word
// as unsigned decimal, hex, signed decimal or binary, or two words as one
// 32-bit value (unsigned, signed or IEEE 754 float) in either word order.
// Bits are always 0 or 1; JSON always carries the plain words.
#ifndef TARVIK_HOST_VALUE_FORMAT_H
#define TARVIK_HOST_VALUE_FORMAT_H

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>

enum class WordFormat { Dec, Hex, Signed, Bin, U32, I32, Float };
enum class WordOrder {
    LowFirst,  // the first word of a pair holds the low 16 bits
    HighFirst, // the first word holds the high 16 bits
};

struct ValueFormat {
    WordFormat words = WordFormat::Dec;
    WordOrder order = WordOrder::LowFirst;

    bool pairs() const
    {
        return words == WordFormat::U32 || words == WordFormat::I32 || words == WordFormat::Float;
    }
};

// "dec", "hex", "signed", "bin", "u32", "i32", "float"; false for any other.
bool parseWordFormat(const QString &text, WordFormat *format);
// "low-first", "high-first"
bool parseWordOrder(const QString &text, WordOrder *order);
const char *wordFormatName(WordFormat format);
const char *wordOrderName(WordOrder order);

// The format a variable of count bits or words is shown in: the one given
// on the command line (null: none) where it fits, a 32-bit format only for
// two words or more; otherwise the variable's own (dec unless configured).
ValueFormat shownFormat(const ValueFormat *given, const ValueFormat &own, bool bits, int count);

// One text per value shown: a bit's 0 or 1, a word in the format, or one
// 32-bit value per pair of words (a last word without a partner is shown
// as "w" and its unsigned value).
QStringList formatValues(const QList<int> &values, bool bits, const ValueFormat &format);

#endif
