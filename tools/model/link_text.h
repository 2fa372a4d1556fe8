// Character-level helpers of the controller's link protocol, as the
// controller model sees them: upper-case hex pairs and byte sums.
#ifndef TARVIK_MODEL_LINK_TEXT_H
#define TARVIK_MODEL_LINK_TEXT_H

#include <QtCore/QByteArray>

namespace linktext
{

constexpr char ENQ = 0x05;
constexpr char STX = 0x02;
constexpr char EOT = 0x04;
constexpr char ACK = 0x06;

// The upper-case hex character of the low four bits of value.
char hexDigit(int value);

// Value 0..15 of an upper-case hex character, or -1 for anything else.
int digitValue(char c);

// Appends the two hex characters of the low byte of value, high nibble first.
void appendHexByte(QByteArray &out, int value);

// The byte written as two hex characters at index, or -1 when the two
// characters are not upper-case hex or lie outside text.
int hexByteAt(const QByteArray &text, int index);

// Low 8 bits of the sum of the bytes [from, to) of bytes (unsigned).
int byteSum(const QByteArray &bytes, int from, int to);

// A reply of the framed form: ACK, one free character '0', body, EOT and the
// low byte of the sum over body and EOT as two hex characters. A data reply's
// body is its payload (and a relay read's trailer), a write's is "0".
QByteArray framedReply(const QByteArray &body);

// A relay frame is binary and starts with the low byte of its own length, at
// least 22; a link request starts with STX and is 11 + 2n bytes long, so the
// low byte of its length is odd and never STX.
inline bool isRelayFrame(const QByteArray &frame)
{
    const int n = frame.size();
    return n >= 22 && static_cast<unsigned char>(frame.constData()[0]) == (n & 0xFF);
}

} // namespace linktext

#endif
