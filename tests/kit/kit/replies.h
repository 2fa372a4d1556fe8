// The replies a controller gives, good and faulty, made from the frame they
// answer: the one maker the tests, the benchmarks and the fuzz targets share.
// A good reply is framed as the controller model frames its own
// (linktext::framedReply), so what the driver is fed in a test is what the
// simulator sends over a line.
#ifndef TARVIK_KIT_REPLIES_H
#define TARVIK_KIT_REPLIES_H

#include "link_text.h"
#include "tarvik_records.h"

#include <QtCore/QByteArray>

namespace kit
{

// The probe: the single byte ENQ.
inline bool isProbe(const Protocol &p)
{
    return p.frame.size() == 1 && p.frame.constData()[0] == linktext::ENQ;
}

// Whether p is a relay frame, by the frame's own bytes.
inline bool isRelayFrame(const Protocol &p)
{
    return linktext::isRelayFrame(p.frame);
}

// Low byte of the sum of bytes[from..to] (both included), as two upper-case
// hex characters.
QByteArray sumChars(const QByteArray &bytes, int from, int to);

// ACK, '0', body, EOT and the check sum over body and EOT.
inline QByteArray framedReply(const QByteArray &body)
{
    return linktext::framedReply(body);
}

// The good reply to a read of dataLen payload characters ('payload'
// repeated), with the relay trailer "000000" after the payload for a relay
// frame's read; to a write, the acknowledgement.
QByteArray readReply(int dataLen, bool relay, char payload = '0');
QByteArray writeAcknowledgement();

// The good reply to a frame: ACK to the probe, a data reply of dataLen
// characters ('payload' repeated) to a read, the write acknowledgement to a
// write; a relay read's reply carries the relay trailer "000000" after its
// payload.
QByteArray goodReply(const Protocol &frame, char payload = '0');

// What the controller does with one frame.
enum class Reply {
    Good,    // the good reply
    Nothing, // no reply at all
    Short,   // the good reply less its last byte
    TooLong, // the good reply and one byte more
    Corrupt, // NAK for the probe's ACK; otherwise the first character after
             // ACK and '0' changed, so that the check sum no longer matches
};

// The reply of that kind to frame, made from its good reply.
QByteArray reply(const Protocol &frame, Reply kind);

} // namespace kit

#endif
