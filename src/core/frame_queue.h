// Queuing the frames of one exchange in the instance's sendQueue, and taking
// answered frames out of it again.
//
// The exchange thread alone queues and removes frames. Records it removes
// are kept, up to a few, with their frame buffers, and the next frames it
// queues reuse them: a steady run of exchanges then neither allocates nor
// frees a record or a frame buffer.
#ifndef TARVIK_CORE_FRAME_QUEUE_H
#define TARVIK_CORE_FRAME_QUEUE_H

#include "tarvik_records.h"

class Tarvik;

namespace frame_queue
{

// Appends a record for a copy of request whose frame holds size bytes, not
// yet written, with sendLen set to size and nothing expected back. Returns the
// queued record; the caller writes every byte of its frame and the reply
// fields before it queues anything else.
Protocol &append(Tarvik &d, const RW_VAR &request, int size);

// Appends the one-byte probe that opens every link exchange: ENQ, answered
// by one ACK.
void appendProbe(Tarvik &d, const RW_VAR &request);

// Removes the head frame of a non-empty sendQueue (its reply was good).
void removeFirst(Tarvik &d);

// Removes every frame of sendQueue (the exchange was dropped).
void removeAll(Tarvik &d);

// Frees the records removeFirst() keeps for the next frames (exchange
// thread, or no exchange thread at all).
void releaseSpares();

// Records in the host's settings that an exchange of frameTotal frames has
// been queued and that the reply to its first frame is awaited.
inline void start(COM_INFO &info, int frameTotal)
{
    info.frameTotal = frameTotal;
    info.frameIndex = 0;
}

} // namespace frame_queue

#endif
