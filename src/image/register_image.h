// The register image as core hands it down: the instance's members that
// make it up, by reference. The instance holds one of these for itself
// (Tarvik::image, core/instance/tarvik.h), built once when it is made, so
// the image's functions work on the members without knowing the instance.
// The locks stay with the instance: whoever calls into the image holds
// imageMutex.
#ifndef TARVIK_IMAGE_REGISTER_IMAGE_H
#define TARVIK_IMAGE_REGISTER_IMAGE_H

#include "image/image_areas.h"
#include "image/quality.h"
#include "tarvik_records.h"

#include <QtCore/QHash>
#include <QtCore/QList>

// Key of one per-station image cell.
struct ExtendKey {
    int station;
    int areaType;
    int address;
};

inline bool operator==(const ExtendKey &a, const ExtendKey &b)
{
    return a.station == b.station && a.areaType == b.areaType && a.address == b.address;
}

inline uint qHash(const ExtendKey &k, uint seed = 0)
{
    return qHash((quint64(quint32(k.station)) << 40) ^ (quint64(quint32(k.areaType)) << 32) ^
                     quint32(k.address),
                 seed);
}

struct RegisterImage {
    // The single-station image's ten arrays.
    ImageArrays arrays;
    // The per-station cells (station_image.h) and their index: cell key to
    // its position in the list.
    QList<EXTENDVAR> &extendList;
    QHash<ExtendKey, int> &extendIndex;
    // Where each value of either image came from (quality.h).
    quality::Records &quality;
};

inline ImageArea imageArea(const RegisterImage &d, int areaType)
{
    return imageArea(d.arrays, areaType);
}

#endif
