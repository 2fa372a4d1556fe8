#include "core/image_areas.h"

#include "areas/area_table.h"
#include "core/instance/tarvik.h"

#include <functional>

ImageArea imageArea(Tarvik &d, int areaType)
{
    ImageArea a;
    switch (areaType) {
    case 0:
        a.bits = d.bitArea0;
        a.elements = areas::imageElements(0);
        break;
    case 1:
        a.bits = d.bitArea1;
        a.elements = areas::imageElements(1);
        break;
    case 2:
        a.bits = d.bitArea2;
        a.elements = areas::imageElements(2);
        break;
    case 3:
        a.bits = d.bitArea3;
        a.elements = areas::imageElements(3);
        break;
    case 4:
        a.bits = d.bitArea4;
        a.elements = areas::imageElements(4);
        break;
    case 5:
        a.bits = d.bitArea5;
        a.elements = areas::imageElements(5);
        break;
    case 6:
        a.bits = d.bitArea6;
        a.elements = areas::imageElements(6);
        break;
    case 7:
        a.words = d.wordArea7;
        a.elements = areas::imageElements(7);
        break;
    case 8:
        a.words = d.wordArea8;
        a.elements = areas::imageElements(8);
        break;
    case 9:
        a.words = d.wordArea9;
        a.elements = areas::imageElements(9);
        break;
    default:
        break;
    }
    return a;
}

// Each array is as large as the area table says.
static_assert(sizeof(Tarvik::bitArea0) == areas::imageElements(0) &&
                  sizeof(Tarvik::bitArea1) == areas::imageElements(1) &&
                  sizeof(Tarvik::bitArea2) == areas::imageElements(2) &&
                  sizeof(Tarvik::bitArea3) == areas::imageElements(3) &&
                  sizeof(Tarvik::bitArea4) == areas::imageElements(4) &&
                  sizeof(Tarvik::bitArea5) == areas::imageElements(5) &&
                  sizeof(Tarvik::bitArea6) == areas::imageElements(6),
              "bit area arrays");
// sizeof gives bytes while a word area counts 16-bit elements, hence the factor of 2; a mismatch
// stops the build instead of letting an index run past an array.
static_assert(sizeof(Tarvik::wordArea7) == 2 * areas::imageElements(7) &&
                  sizeof(Tarvik::wordArea8) == 2 * areas::imageElements(8) &&
                  sizeof(Tarvik::wordArea9) == 2 * areas::imageElements(9),
              "word area arrays");

namespace
{

// Pointers into different arrays are compared through std::less, which
// gives a total order where the built-in operators do not.
template <typename T> qint64 elementsFrom(const T *p, const T *first, int elements)
{
    const std::less<const T *> before;
    // The end is excluded, so a pointer one past this array is no match here, though it may be the
    // start of another array.
    if (before(p, first) || !before(p, first + elements))
        return -1;
    // With 100 elements, a pointer to element 30 gives 70 and one to the last element gives 1, so
    // a match is never 0.
    return elements - (p - first);
}

} // namespace

qint64 imageElementsFrom(Tarvik &d, const quint8 *p)
{
    if (!p)
        return -1;
    for (int t = 0; t < areas::kBitAreaTypes; ++t) {
        const ImageArea a = imageArea(d, t);
        const qint64 n = elementsFrom<quint8>(p, a.bits, a.elements);
        if (n >= 0)
            return n;
    }
    return -1;
}

qint64 imageElementsFrom(Tarvik &d, const quint16 *p)
{
    if (!p)
        return -1;
    for (int t = areas::kBitAreaTypes; t < areas::kAreaTypes; ++t) {
        const ImageArea a = imageArea(d, t);
        const qint64 n = elementsFrom<quint16>(p, a.words, a.elements);
        if (n >= 0)
            return n;
    }
    return -1;
}

ImagePlace imagePlaceOf(Tarvik &d, const quint8 *p)
{
    ImagePlace place;
    for (int t = 0; p && t < areas::kBitAreaTypes; ++t) {
        const ImageArea a = imageArea(d, t);
        const qint64 n = elementsFrom<quint8>(p, a.bits, a.elements);
        if (n >= 0)
            return {t, a.elements - n};
    }
    return place;
}

ImagePlace imagePlaceOf(Tarvik &d, const quint16 *p)
{
    ImagePlace place;
    for (int t = areas::kBitAreaTypes; p && t < areas::kAreaTypes; ++t) {
        const ImageArea a = imageArea(d, t);
        const qint64 n = elementsFrom<quint16>(p, a.words, a.elements);
        if (n >= 0)
            return {t, a.elements - n};
    }
    return place;
}
