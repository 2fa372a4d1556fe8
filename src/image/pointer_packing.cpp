// Packing through a raw area pointer: into the image, bounded by the rest of
// its array (image/image_areas.h), or into the caller's own storage. The
// packing itself is image/packing.h.
#include "image/pointer_packing.h"

#include "image/image_areas.h"
#include "image/packing.h"
#include "image/register_image.h"

namespace
{

// Limit of a raw area pointer: the rest of the image array it points into,
// or no limit but the sign for storage the caller provides.
template <typename T> qint64 limitOf(RegisterImage &d, const T *area, qint64 perElement)
{
    const qint64 n = imageElementsFrom(d.arrays, area);
    return n < 0 ? packing::kUnbounded : n * perElement;
}

} // namespace

void setImageBits(RegisterImage &d, int start, quint8 *area, const QByteArray &values, int count)
{
    packing::setBits(area, limitOf(d, area, 8), start, count, values);
    const ImagePlace place = imagePlaceOf(d.arrays, area);
    if (place.areaType >= 0)
        quality::hostSetImage(d, place.areaType, place.element * 8 + start,
                              qMin(count, values.size()));
}

void setImageWords(RegisterImage &d, int start, quint16 *area, const QByteArray &values, int count)
{
    packing::setWords(area, limitOf(d, area, 1), start, count, values);
    const ImagePlace place = imagePlaceOf(d.arrays, area);
    if (place.areaType >= 0)
        quality::hostSetImage(d, place.areaType, place.element + start,
                              qMin(count, values.size() / 2));
}

void getImageBits(RegisterImage &d, QByteArray &out, const quint8 *area, int start, int count)
{
    const qint64 limit = limitOf(d, area, 8);
    const qint64 n = limit == packing::kUnbounded ? count : qMin<qint64>(count, limit);
    packing::getBits(out, area, limit, start, n);
}

void getImageWords(RegisterImage &d, QByteArray &out, const quint16 *area, int start, int count)
{
    const qint64 limit = limitOf(d, area, 1);
    const qint64 n = limit == packing::kUnbounded ? count : qMin<qint64>(count, limit);
    packing::getWords(out, area, limit, start, n);
}
