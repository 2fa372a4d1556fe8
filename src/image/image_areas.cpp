#include "image/image_areas.h"

#include "areas/area_table.h"

#include <functional>

namespace
{

// Pointers into different arrays are compared through std::less, which
// gives a total order where the built-in operators do not.
template <typename T> qint64 elementsFrom(const T *p, const T *first, int elements)
{
    const std::less<const T *> before;
    if (before(p, first) || !before(p, first + elements))
        return -1;
    return elements - (p - first);
}

} // namespace

qint64 imageElementsFrom(const ImageArrays &arrays, const quint8 *p)
{
    if (!p)
        return -1;
    for (int t = 0; t < areas::kBitAreaTypes; ++t) {
        const ImageArea a = imageArea(arrays, t);
        const qint64 n = elementsFrom<quint8>(p, a.bits, a.elements);
        if (n >= 0)
            return n;
    }
    return -1;
}

qint64 imageElementsFrom(const ImageArrays &arrays, const quint16 *p)
{
    if (!p)
        return -1;
    for (int t = areas::kBitAreaTypes; t < areas::kAreaTypes; ++t) {
        const ImageArea a = imageArea(arrays, t);
        const qint64 n = elementsFrom<quint16>(p, a.words, a.elements);
        if (n >= 0)
            return n;
    }
    return -1;
}

ImagePlace imagePlaceOf(const ImageArrays &arrays, const quint8 *p)
{
    ImagePlace place;
    for (int t = 0; p && t < areas::kBitAreaTypes; ++t) {
        const ImageArea a = imageArea(arrays, t);
        const qint64 n = elementsFrom<quint8>(p, a.bits, a.elements);
        if (n >= 0)
            return {t, a.elements - n};
    }
    return place;
}

ImagePlace imagePlaceOf(const ImageArrays &arrays, const quint16 *p)
{
    ImagePlace place;
    for (int t = areas::kBitAreaTypes; p && t < areas::kAreaTypes; ++t) {
        const ImageArea a = imageArea(arrays, t);
        const qint64 n = elementsFrom<quint16>(p, a.words, a.elements);
        if (n >= 0)
            return {t, a.elements - n};
    }
    return place;
}
