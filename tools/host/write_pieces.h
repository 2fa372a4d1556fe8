// The pieces SetRegisterData cuts a screen write into, by the driver's own
// rule: the part inside the area, one piece per bit of a bit area, or pieces
// of frame_limits::writePieceWords(blockSize, relay) words (at most what one
// frame of the mode carries) with the remainder last. The host's mirror of
// the write queue takes these pieces in.
#ifndef TARVIK_HOST_WRITE_PIECES_H
#define TARVIK_HOST_WRITE_PIECES_H

#include "request_tracker.h"

#include "areas/area_table.h"
#include "link/frame_limits.h"

#include <QtCore/QList>

// No pieces for a negative address or nothing inside the area; blockSize
// below 1 is taken as 1 (the driver refuses such a write anyway).
inline QList<RangeKey> writePieces(int station, int area, int address, int count, int blockSize,
                                   bool relay)
{
    QList<RangeKey> pieces;
    if (address < 0)
        return pieces;
    const int inside = int(qMin<qint64>(count, qint64(areas::areaUnits(area)) - address));
    if (areas::isBitArea(area)) {
        for (int i = 0; i < inside; ++i)
            pieces.append({station, area, address + i, 1});
        return pieces;
    }
    const int block = frame_limits::writePieceWords(qMax(1, blockSize), relay);
    for (int start = 0; start < inside; start += block)
        pieces.append({station, area, address + start, qMin(block, inside - start)});
    return pieces;
}

#endif
