/*
 * Maps an area type to its storage in PLC_driver, and a pointer into that storage back to the
 * number of elements left in its area. The pointer lookups ask imageArea for one area after
 * another, so the switch is the single table behind both directions. No lock is taken here.
 */
#include "image/area_table.h"

#include "core/tarvik.h"

#include <functional>

ImageArea imageArea(int areaType)
{
    Tarvik &d = PLC_driver;
    ImageArea a;
    switch (areaType) {
    case 0:
        a.bits = d.bitArea0;
        // Elements are counted in the array's own unit: bytes for the bit areas, words for areas 7
        // to 9.
        a.elements = Tarvik::kBitAreaBytes;
        break;
    case 1:
        a.bits = d.bitArea1;
        a.elements = Tarvik::kBitAreaBytes;
        break;
    case 2:
        a.bits = d.bitArea2;
        a.elements = Tarvik::kBitAreaBytes;
        break;
    case 3:
        a.bits = d.bitArea3;
        a.elements = Tarvik::kBitAreaBytes;
        break;
    case 4:
        a.bits = d.bitArea4;
        a.elements = Tarvik::kBitAreaBytes;
        break;
    case 5:
        a.bits = d.bitArea5;
        a.elements = Tarvik::kSmallBitAreaBytes;
        break;
    case 6:
        a.bits = d.bitArea6;
        a.elements = Tarvik::kSmallBitAreaBytes;
        break;
    case 7:
        a.words = d.wordArea7;
        a.elements = Tarvik::kWordArea7Words;
        break;
    case 8:
        a.words = d.wordArea8;
        a.elements = Tarvik::kSmallWordAreaWords;
        break;
    case 9:
        a.words = d.wordArea9;
        a.elements = Tarvik::kSmallWordAreaWords;
        break;
    default:
        break;
    }
    return a;
}

namespace
{

// Pointers into different arrays are compared through std::less, which
// gives a total order where the built-in operators do not.
template <typename T> qint64 elementsFrom(const T *p, const T *first, int elements)
{
    const std::less<const T *> before;
    if (before(p, first) || !before(p, first + elements))
        return -1;
    // The element at p counts too: with 10 elements, first + 3 gives 7 and the last one gives 1,
    // so a hit never looks like the -1 of a miss.
    return elements - (p - first);
}

} // namespace

qint64 imageElementsFrom(const quint8 *p)
{
    if (!p)
        return -1;
    for (int t = 0; t <= 6; ++t) {
        const ImageArea a = imageArea(t);
        const qint64 n = elementsFrom<quint8>(p, a.bits, a.elements);
        if (n >= 0)
            return n;
    }
    return -1;
}

// The pointer's type picks the overload, so a word pointer is compared with the word areas only.
qint64 imageElementsFrom(const quint16 *p)
{
    if (!p)
        return -1;
    for (int t = 7; t <= 9; ++t) {
        const ImageArea a = imageArea(t);
        const qint64 n = elementsFrom<quint16>(p, a.words, a.elements);
        if (n >= 0)
            return n;
    }
    return -1;
}
