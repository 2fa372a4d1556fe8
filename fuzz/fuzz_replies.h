// Replies for the frame at the head of sendQueue, made from fuzz input: no
// reply, raw bytes with their own or an arbitrary length, or a reply of the
// right form (ACK, one character, body, EOT, check sum) with a payload of
// the input's characters, possibly damaged afterwards.
#ifndef TARVIK_FUZZ_FUZZ_REPLIES_H
#define TARVIK_FUZZ_FUZZ_REPLIES_H

#include "fuzz_input.h"

#include "tarvik_records.h"

namespace fuzz
{

// One reply from the input; length is what the host passes to DataCom
// (0 for nothing received, anything at all for the arbitrary kinds).
QByteArray replyFromInput(const Protocol &head, Input &in, int *length);

// The good reply of a controller holding the bytes of seed's stream.
QByteArray goodReply(const Protocol &head, quint32 *seed);

// Sends one reply from the input to DataCom for the frame ComCommunication
// gives, both calls checked. Returns false when there was no frame. With a
// hook, the hook runs before the reply to a request frame (not a probe):
// between the probe's answer and the request's reply, where a host may call
// any entry point.
using BeforeReply = void (*)(Input &in);
bool exchangeStep(Input &in, BeforeReply hook = nullptr);

// Answers a probe at the head of sendQueue with its acknowledgement, both
// calls checked; returns true when the exchange's request is next.
bool answerProbe();

// True while the next frame of the exchange in progress is its request
// (its probe answered, or a relay exchange's only frame).
bool requestNext();

// Runs up to n exchanges answered with good replies, every call checked.
void goodExchanges(int n, quint32 seed);

} // namespace fuzz

#endif
