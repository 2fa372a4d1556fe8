// Replies a well-behaved controller gives, built from the frame they answer,
// and a small loop that runs whole exchanges through the driver.
#ifndef TARVIK_TESTS_REPLIES_H
#define TARVIK_TESTS_REPLIES_H

#include "tarvik_records.h"

#include <functional>

// Low byte of the byte sum, as two upper-case hex characters.
QByteArray sumChars(const QByteArray &bytes, int from, int to);

// The good reply to a frame: ACK to the probe, a data reply of dataLen
// characters ('payload' repeated, or '0') to a read, the write acknowledgement
// to a write; relay frames get the relay reply form.
QByteArray goodReply(const Protocol &frame, char payload = '0');

// Runs one DataCom call for the frame ComCommunication returns, answering it
// with reply(frame). Returns the result code, or -1 when there was no frame.
using Answer = std::function<QByteArray(const Protocol &)>;
int step(const Answer &reply);

// Runs steps until an exchange ends (its frames answered or dropped)
// and returns the source it came from, or -1 when there was nothing to send.
struct Finished {
    int source = -1;
    int code = -1;
};
Finished runExchange(const Answer &reply);

#endif
