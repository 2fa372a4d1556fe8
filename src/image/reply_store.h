// Storing the payload of a data reply into the register image.
#ifndef TARVIK_IMAGE_REPLY_STORE_H
#define TARVIK_IMAGE_REPLY_STORE_H

#include "image/quality.h"
#include "tarvik_records.h"

struct RegisterImage;

// Stores the payload of the data reply that answers head: into the
// per-station cells of head's station when multiStation is set, else into
// the area's array, and records the elements stored with stamp (made by
// quality::storeStamp from the call's one clock reading). The caller holds
// imageMutex and passes the multi-station word of the one reading of the
// settings its call decides on.
void storeReply(RegisterImage &d, const QByteArray &reply, const Protocol &head, bool multiStation,
                quality::Stamp stamp);

// A merged multi-station request's reply is core's to store, into the cells
// its variables cover (merged_list::storeCovered); this stores the others.

// The stores a host asks for itself (SaveToLocalDataErea, SaveWordToUS,
// SaveBitToUC), of a reply that has not been judged: what they store reads
// as set by the host, never as good. head is the frame the reply answers;
// nothing is stored without one (null), without a reply or without an area.
// The caller holds imageMutex.
// Into word storage area from word head->var.address (four characters a
// word): the image's own, or the caller's.
void storeUnjudgedWords(RegisterImage &d, const Protocol *head, const QByteArray *reply,
                        quint16 *area);
// Into bit storage area from the byte holding bit head->var.address (two
// characters a byte).
void storeUnjudgedBits(RegisterImage &d, const Protocol *head, const QByteArray *reply,
                       quint8 *area);

#endif
