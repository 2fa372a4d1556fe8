// Judging the reply to the frame an exchange awaits, and the result codes of
// judged replies. The frame answered is passed in: the head of sendQueue,
// null when none is queued (then nothing is judged).
#ifndef TARVIK_CORE_REPLY_H
#define TARVIK_CORE_REPLY_H

#include "tarvik_records.h"

class Tarvik;

namespace reply
{

// The link's verdict on a reply to head, the frame info's counters say is
// awaited: 0 invalid (also without settings record, reply or head, or for a
// length outside the reply), 1 good data, 2 good acknowledgement.
int verdict(const COM_INFO *info, const Protocol *head, const QByteArray *reply, int length);

// Judges the reply to head, length checks first, then the verdict; a good
// data reply of this node's request is stored into the image (under
// imageMutex) on the multi-station word read now. Returns the result code
// (resultCode), 0 without head or settings record. local: judged as this
// node's request (codes from 1), else as another node's (codes from 100,
// nothing stored).
int judgeNow(Tarvik &d, const Protocol *head, QByteArray *reply, int length, bool local);

// The result code of an outcome of judging (outcomes.h) of a reply to head.
int resultCode(const Protocol *head, int outcome);

// A failure code from its base: base + k, k head's owner kind + 1 for owner
// kinds 0 to 11, else (and without head) 1.
int failureCode(const Protocol *head, int base);

} // namespace reply

#endif
