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

// Puts a request's values into the cells of var.station; the cells written
// are marked as set by the host (core/quality.h).
void write(const RW_VAR &var, Lookup lookup = Lookup::byRun);

// Stores the payload of a data reply that answers head; the cells stored
// get the stamp (core/quality.h), those emptied for a short reply read as
// never stored.
void store(const QByteArray &reply, const Protocol &head, quint64 stamp,
           Lookup lookup = Lookup::byRun);

// The index of the cell with the key, or -1 when there is none: unlike the
// calls above, it never creates one.
int findExisting(int station, int areaType, int address);

// Reads count bits or words at address of one station into out, in place.
void read(QByteArray &out, int station, int areaType, int address, int count,
          Lookup lookup = Lookup::byRun);

// The same values, from the cells that exist: creates none (a cell read()
// would create holds 0, as these read where there is none).
void readExisting(QByteArray &out, int station, int areaType, int address, int count);

} // namespace station_image

#endif
