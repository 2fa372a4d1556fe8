// The image's areas: which array of the instance's register image holds each
// memory area, with its size from the area table (areas/area_table.h).
#ifndef TARVIK_CORE_IMAGE_AREAS_H
#define TARVIK_CORE_IMAGE_AREAS_H

#include <QtCore/QtGlobal>

class Tarvik;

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
ImageArea imageArea(Tarvik &d, int areaType);

// Where a raw pointer lies in the image: its area and element, or area -1.
struct ImagePlace {
    int areaType = -1;
    qint64 element = 0;
};
ImagePlace imagePlaceOf(Tarvik &d, const quint8 *p);
ImagePlace imagePlaceOf(Tarvik &d, const quint16 *p);

// Number of elements from p to the end of the image array that p points
// into, or -1 when p lies in none of them.
qint64 imageElementsFrom(Tarvik &d, const quint8 *p);
qint64 imageElementsFrom(Tarvik &d, const quint16 *p);

#endif
