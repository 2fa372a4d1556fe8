// The per-station image used in multi-station operation: one cell per word,
// or per byte of eight bits, of one area of one station, in extendList.
//
// Cells exist only for addresses inside the areas of the single-station
// image; accesses outside them are ignored (reads give 0) and create none.
// Every function here runs with imageMutex held.
#ifndef TARVIK_CORE_STATION_IMAGE_H
#define TARVIK_CORE_STATION_IMAGE_H

#include "tarvik_records.h"

namespace station_image
{

// Puts a request's values into the cells of var.station.
void write(const RW_VAR &var);

// Stores the payload of a data reply that answers head.
void store(const QByteArray &reply, const Protocol &head);

// Reads count bits or words at address of one station into out, in place.
void read(QByteArray &out, int station, int areaType, int address, int count);

} // namespace station_image

#endif
