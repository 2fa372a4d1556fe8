/*
 * Serves a read from the station's cells in multi-station operation, otherwise from the area's
 * array through the bounded packing routines.
 */
#include "image/image_reads.h"

#include "image/packing.h"
#include "image/register_image.h"
#include "image/station_image.h"

void readImage(RegisterImage &d, QByteArray &out, bool multi, int station, int areaType,
               int address, int count, ImageCells cells)
{
    if (multi) {
        if (cells == ImageCells::mayCreate)
            station_image::read(d, out, station, areaType, address, count);
        else
            station_image::readExisting(d, out, station, areaType, address, count);
        return;
    }
    const ImageArea a = imageArea(d, areaType);
    // The packing routines grow out to the count given, so a count beyond the area enlarges it no
    // further than the area's size.
    const qint64 n = qMin(count, a.addresses());
    if (a.isBitArea())
        packing::getBits(out, a.bits, a.addresses(), address, n);
    else if (a.isWordArea())
        packing::getWords(out, a.words, a.addresses(), address, n);
}
