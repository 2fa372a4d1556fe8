// Reading a fuzz input front to back as the values a host or a line would
// hand the driver. Past the end of the input every read gives 0, so a
// decoder never runs off the data and short inputs stay meaningful.
#ifndef TARVIK_FUZZ_FUZZ_INPUT_H
#define TARVIK_FUZZ_FUZZ_INPUT_H

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <cstddef>
#include <cstdint>

namespace fuzz
{

class Input
{
  public:
    Input(const uint8_t *data, size_t size) : data_(data), size_(size) {}

    bool atEnd() const { return pos_ >= size_; }
    size_t left() const { return atEnd() ? 0 : size_ - pos_; }

    uint8_t byte();
    uint16_t u16();
    int32_t i32();
    int below(int n); // 0 .. n - 1, from one byte

    // One byte chooses: a small number (0..63), a value from a table of
    // edge values (area sizes, block limits, int limits), 16 bits, or 32.
    int number();
    // Area types: mostly 0..9, sometimes a value outside them.
    int areaType();
    // An address text for the area: the notation of a number, raw
    // characters, or a text from a table of odd ones.
    QString addressText(int areaType);
    // n bytes of the input (fewer at its end).
    QByteArray bytes(int n);

    // Counts of requests the driver cuts into pieces, each piece a queue or
    // read list entry: a count of more than kUsualPieces pieces of `perPiece`
    // is kept whole one time in 16, as one more byte of the input decides,
    // read only then, and otherwise cut to at most kUsualPieces pieces.
    // Requests of hundreds or thousands of pieces make an input slow, yet
    // now and then one still reaches the queue limit and the ends of an area.
    static constexpr int kUsualPieces = 64;
    int modestCount(int count, qint64 perPiece);
    // A screen write sent to the controller: one piece per bit of a bit area,
    // per block of words of a word area.
    int writeCount(int areaType, int count, int blockSize);
    // A screen variable of the read list: blocks of blockSize words, or of
    // blockSize bytes of bits.
    int readCount(int areaType, int count, int blockSize);

  private:
    const uint8_t *data_;
    size_t size_;
    size_t pos_ = 0;
};

// The text screens write for a bit or word number: areas 0..4 a decimal word
// and a hex bit digit, other areas a decimal number.
QString addressTextOf(int areaType, qint64 address);

} // namespace fuzz

#endif
