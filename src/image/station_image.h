// The per-station image used in multi-station operation: one cell per word,
// or per byte of eight bits, of one area of one station, in extendList.
//
// Cells exist only for addresses inside the areas of the single-station
// image; accesses outside them are ignored (reads give 0) and create none.
// Every function here runs with imageMutex held.
#ifndef TARVIK_IMAGE_STATION_IMAGE_H
#define TARVIK_IMAGE_STATION_IMAGE_H

#include "tarvik_records.h"

#include <QtCore/QList>

struct RegisterImage;

namespace station_image
{

// How the functions below find the cells of consecutive addresses. Both
// find the same cells and create the same ones in the same order; byIndex,
// the plain way, is kept to check byRun against.
enum class Lookup {
    byIndex, // every cell through cellIndex
    byRun,   // the cell after the one found last, when it holds the next address
};

// Puts a request's values into the cells of var.station; the cells written
// are marked as set by the host (image/quality.h).
void write(RegisterImage &d, const RW_VAR &var, Lookup lookup = Lookup::byRun);

// Stores the payload of a data reply that answers head; the cells stored
// get the stamp (image/quality.h), those emptied for a short reply read as
// never stored.
void store(RegisterImage &d, const QByteArray &reply, const Protocol &head, quint64 stamp,
           Lookup lookup = Lookup::byRun);

// The index in extendList of the cell with the key, which is made (four
// zero bytes) when missing.
int cellIndex(RegisterImage &d, int station, int areaType, int address);

// The index of the cell with the key, or -1 when there is none: unlike the
// calls above, it never creates one.
int findExisting(RegisterImage &d, int station, int areaType, int address);

// The cells of consecutive addresses, found as the run lookup of the calls
// above finds them (the cell as far on from the one found last as that one
// was from the one before, when it holds the key), else by findExisting:
// never creates one. For the calls that must leave the list as it is.
class ExistingCells
{
  public:
    explicit ExistingCells(RegisterImage &d) : d_(&d) {}

    // Inline, the run's guesses: the quality of a range asks one a unit.
    int indexOf(int station, int areaType, int address)
    {
        // Only while the run is open is last_ a cell below runSize_.
        if (unsigned(last_) < unsigned(runSize_)) {
            const int guess = last_ + step_;
            if (unsigned(guess) < unsigned(runSize_) &&
                hasKey(nodes_[guess], station, areaType, address))
                return last_ = guess;
            // The bits of one byte share their cell.
            if (hasKey(nodes_[last_], station, areaType, address))
                return last_;
        }
        return miss(station, areaType, address);
    }

  private:
    static bool hasKey(const EXTENDVAR &c, int station, int areaType, int address)
    {
        return ((c.station ^ station) | (c.areaType ^ areaType) | (c.address ^ address)) == 0;
    }
    // Through the index; opens the run while the index covers the list one
    // entry a cell (then a cell with the key is the one the index gives).
    int miss(int station, int areaType, int address);

    RegisterImage *d_;
    QList<EXTENDVAR>::const_iterator nodes_{};
    int runSize_ = 0;
    int last_ = -1;
    int step_ = 1;
};

// Reads count bits or words at address of one station into out, in place.
void read(RegisterImage &d, QByteArray &out, int station, int areaType, int address, int count,
          Lookup lookup = Lookup::byRun);

// The same values, from the cells that exist: creates none (a cell read()
// would create holds 0, as these read where there is none).
void readExisting(RegisterImage &d, QByteArray &out, int station, int areaType, int address,
                  int count);

} // namespace station_image

#endif
