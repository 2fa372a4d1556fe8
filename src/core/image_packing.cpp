// Packing through a raw area pointer: into the image, bounded by the rest of
// its array (core/image_areas.h), or into the caller's own storage. The
// packing itself is image/packing.h.
#include "core/image_packing.h"

#include "core/image_areas.h"
#include "core/quality.h"
#include "image/packing.h"

namespace
{

// Limit of a raw area pointer: the rest of the image array it points into,
// or no limit but the sign for storage the caller provides.
template <typename T> qint64 limitOf(Tarvik &d, const T *area, qint64 perElement)
{
    const qint64 n = imageElementsFrom(d, area);
    return n < 0 ? packing::kUnbounded : n * perElement;
}

} // namespace

void setImageBits(Tarvik &d, int start, quint8 *area, const QByteArray &values, int count)
{
    packing::setBits(area, limitOf(d, area, 8), start, count, values);
    const ImagePlace place = imagePlaceOf(d, area);
    if (place.areaType >= 0)
        quality::hostSetImage(d, place.areaType, place.element * 8 + start,
                              qMin(count, values.size()));
}

void setImageWords(Tarvik &d, int start, quint16 *area, const QByteArray &values, int count)
{
    packing::setWords(area, limitOf(d, area, 1), start, count, values);
    const ImagePlace place = imagePlaceOf(d, area);
    if (place.areaType >= 0)
        quality::hostSetImage(d, place.areaType, place.element + start,
                              qMin(count, values.size() / 2));
}

void getImageBits(Tarvik &d, QByteArray &out, const quint8 *area, int start, int count)
{
    const qint64 limit = limitOf(d, area, 8);
    const qint64 n = limit == packing::kUnbounded ? count : qMin<qint64>(count, limit);
    packing::getBits(out, area, limit, start, n);
}

void getImageWords(Tarvik &d, QByteArray &out, const quint16 *area, int start, int count)
{
    const qint64 limit = limitOf(d, area, 1);
    const qint64 n = limit == packing::kUnbounded ? count : qMin<qint64>(count, limit);
    packing::getWords(out, area, limit, start, n);
}
