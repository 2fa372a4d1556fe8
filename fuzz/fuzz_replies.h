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
// gives, both calls checked. Returns false when there was no frame.
bool exchangeStep(Input &in);

// Runs up to n exchanges answered with good replies, every call checked.
void goodExchanges(int n, quint32 seed);

} // namespace fuzz

#endif
