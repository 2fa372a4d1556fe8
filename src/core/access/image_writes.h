// The screens' and the builders' write-through into the register image,
// under imageMutex: the lock is the instance's, the writing the image's
// (writeIntoImage, image/write_through.h).
#ifndef TARVIK_CORE_ACCESS_IMAGE_WRITES_H
#define TARVIK_CORE_ACCESS_IMAGE_WRITES_H

#include "tarvik_records.h"

class Tarvik;

// Puts a request's values into the image as writeIntoImage does; takes
// imageMutex. The caller passes the multi-station word it decided on, so
// that the cells written are those of the station it put into var.
void writeThrough(Tarvik &d, const RW_VAR &var, bool multiStation);

// writeThrough on the multi-station word read now; nothing without a
// settings record.
void writeThroughNow(Tarvik &d, const RW_VAR &var);

#endif
