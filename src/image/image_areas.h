// The image's areas: which array of the register image holds each memory
// area, with its size from the area table (areas/area_table.h).
#ifndef TARVIK_IMAGE_IMAGE_AREAS_H
#define TARVIK_IMAGE_IMAGE_AREAS_H

#include "areas/area_table.h"

#include <QtCore/QtGlobal>

// The ten arrays of the register image: the instance holds the arrays
// themselves, in the layout the host knows, and hands down their addresses
// in this view (core/instance/tarvik.h). Bit areas 0..6, word areas 7..9.
struct ImageArrays {
    quint8 *bits[areas::kBitAreaTypes];
    quint16 *words[areas::kAreaTypes - areas::kBitAreaTypes];
};

// One area of the image. Exactly one of bits and words is set for areas
// 0..9; both are null for any other area type.
struct ImageArea {
    quint8 *bits = nullptr;   // bit areas 0..6: bit n is byte n / 8, mask 1 << n % 8
    quint16 *words = nullptr; // word areas 7..9: element n is word n
    int elements = 0;         // bytes of a bit area, words of a word area

    bool isBitArea() const { return bits != nullptr; }
    bool isWordArea() const { return words != nullptr; }
    // Bits of a bit area or words of a word area: the addresses it holds.
    int addresses() const { return bits ? elements * 8 : elements; }
};

// The array of areaType 0..9; an empty ImageArea for any other value.
inline ImageArea imageArea(const ImageArrays &arrays, int areaType)
{
    ImageArea a;
    if (unsigned(areaType) >= unsigned(areas::kAreaTypes))
        return a;
    a.elements = areas::kTable[areaType].elements;
    if (areaType < areas::kBitAreaTypes)
        a.bits = arrays.bits[areaType];
    else
        a.words = arrays.words[areaType - areas::kBitAreaTypes];
    return a;
}

// Where a raw pointer lies in the image: its area and element, or area -1.
struct ImagePlace {
    int areaType = -1;
    qint64 element = 0;
};
ImagePlace imagePlaceOf(const ImageArrays &arrays, const quint8 *p);
ImagePlace imagePlaceOf(const ImageArrays &arrays, const quint16 *p);

// Number of elements from p to the end of the image array that p points
// into, or -1 when p lies in none of them.
qint64 imageElementsFrom(const ImageArrays &arrays, const quint8 *p);
qint64 imageElementsFrom(const ImageArrays &arrays, const quint16 *p);

#endif
