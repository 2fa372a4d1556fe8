// Judging the reply to the frame an exchange awaits, and the result codes of
// judged replies. The frame answered is passed in: the head of sendQueue,
// null when none is queued (then nothing is judged).
#ifndef TARVIK_CORE_REPLY_H
#define TARVIK_CORE_REPLY_H

#include "image/quality.h"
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

// Stores the payload of the data reply that answers head into the image: a
// merged request's reply into the cells its variables cover
// (merged_list::storeCovered), any other as storeReply does
// (image/reply_store.h). The caller holds imageMutex.
void storeIntoImage(Tarvik &d, const QByteArray &reply, const Protocol &head, bool multiStation,
                    quality::Stamp stamp);

// SaveToLocalDataErea's store of a reply not judged: as storeIntoImage on
// the multi-station word read now, stamped 0, so what it stores reads as
// set by the host, never as good. Nothing without a settings record, reply
// or head. The caller holds imageMutex.
void storeUnjudged(Tarvik &d, const Protocol *head, const QByteArray *reply);

#endif
