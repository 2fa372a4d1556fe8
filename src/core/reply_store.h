// Storing the payload of a data reply into the register image.
#ifndef TARVIK_CORE_REPLY_STORE_H
#define TARVIK_CORE_REPLY_STORE_H

#include "core/quality.h"
#include "tarvik_records.h"

// Stores the payload of the data reply that answers head: into the
// per-station cells of head's station when multiStation is set, else into
// the area's array, and records the elements stored with stamp (made by
// quality::storeStamp from the call's one clock reading). The caller holds
// imageMutex and passes the multi-station word of the one reading of the
// settings its call decides on.
void storeReply(const QByteArray &reply, const Protocol &head, bool multiStation,
                quality::Stamp stamp);

#endif
