// Whole exchanges run through the driver's exchange loop, as the host's
// exchange thread runs them, each frame answered by a function of the frame.
#ifndef TARVIK_KIT_EXCHANGES_H
#define TARVIK_KIT_EXCHANGES_H

#include "kit/replies.h"
#include "tarvik_records.h"

#include <QtCore/QByteArray>

#include <functional>

namespace kit
{

using Answer = std::function<QByteArray(const Protocol &)>;

// Answers every frame with the reply of that kind (kit/replies.h).
Answer answering(Reply kind);

// Runs one DataCom call for the frame ComCommunication returns, answering it
// with reply(frame). Returns the result code, or -1 when there was no frame.
int step(const Answer &reply);

// Runs steps until an exchange ends (its frames answered or dropped)
// and returns the source it came from, or -1 when there was nothing to send.
struct Finished {
    int source = -1;
    int code = -1;
};
Finished runExchange(const Answer &reply);

} // namespace kit

#endif
