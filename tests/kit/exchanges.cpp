/*
 * Plays the host's side of an exchange: step() fetches a frame, has it answered and passes the
 * reply to DataCom, and runExchange() repeats that until the send queue is empty.
 */
#include "kit/exchanges.h"

#include "core/instance/tarvik.h"
#include "tarvik.h"

namespace kit
{

Answer answering(Reply kind)
{
    return [kind](const Protocol &p) { return reply(p, kind); };
}

int step(const Answer &reply)
{
    Protocol *p = ComCommunication();
    if (!p)
        return -1;
    QByteArray bytes = reply(*p);
    return DataCom(&bytes, bytes.size())->result;
}

Finished runExchange(const Answer &reply)
{
    Finished f;
    // The bound keeps a test from hanging if the queue never empties.
    for (int guard = 0; guard < 64; ++guard) {
        const int code = step(reply);
        if (code < 0)
            return f;
        f.source = PLC_driver.source;
        f.code = code;
        // An exchange has ended when its frames are gone: answered or dropped.
        if (PLC_driver.sendQueue.isEmpty())
            return f;
    }
    return f;
}

} // namespace kit
