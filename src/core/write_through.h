// Write-through of written values into the register image.
#ifndef TARVIK_CORE_WRITE_THROUGH_H
#define TARVIK_CORE_WRITE_THROUGH_H

#include "tarvik_records.h"

class Tarvik;

// Puts a request's values into the image: into the per-station cells of
// var.station when multiStation is set, else into the area's array, and
// marks them as set by the host (core/quality.h). Takes imageMutex. The caller passes the
// multi-station word it decided on, so that the cells written are those of the station it put into
// var.
void writeThrough(Tarvik &d, const RW_VAR &var, bool multiStation);

// writeThrough on the multi-station word read now; nothing without a
// settings record.
void writeThroughNow(Tarvik &d, const RW_VAR &var);

#endif
