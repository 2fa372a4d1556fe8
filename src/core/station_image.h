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

// How the functions below find the cells of consecutive addresses. Both
// find the same cells and create the same ones in the same order; byIndex,
// the plain way, is kept to check byRun against.
enum class Lookup {
    byIndex, // every cell through ExtendFindSameVar
    byRun,   // the cell after the one found last, when it holds the next address
};

// Puts a request's values into the cells of var.station.
void write(const RW_VAR &var, Lookup lookup = Lookup::byRun);

// Stores the payload of a data reply that answers head.
void store(const QByteArray &reply, const Protocol &head, Lookup lookup = Lookup::byRun);

// Reads count bits or words at address of one station into out, in place.
void read(QByteArray &out, int station, int areaType, int address, int count,
          Lookup lookup = Lookup::byRun);

} // namespace station_image

#endif
