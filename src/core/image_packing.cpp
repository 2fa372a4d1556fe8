// The exported packing routines: a raw area pointer into the image is
// bounded by the rest of its array (core/image_areas.h), the packing itself
// is image/packing.h. Values a host sets through them are its own, as any
// other host write into the image (core/quality.h).
#include "core/image_areas.h"
#include "core/quality.h"
#include "image/packing.h"
#include "tarvik_internal.h"

namespace
{

// Limit of a raw area pointer: the rest of the image array it points into,
// or no limit but the sign for storage the caller provides.
template <typename T> qint64 limitOf(const T *area, qint64 perElement)
{
    const qint64 n = imageElementsFrom(area);
    return n < 0 ? packing::kUnbounded : n * perElement;
}

} // namespace

void SetBitToUC(int start, unsigned char *area, QByteArray *values, int count)
{
    if (!values)
        return;
    packing::setBits(area, limitOf(area, 8), start, count, *values);
    const ImagePlace place = imagePlaceOf(area);
    if (place.areaType >= 0)
        quality::hostSetImage(place.areaType, place.element * 8 + start,
                              qMin(count, values->size()));
}

void SetWordToUS(int start, unsigned short *area, QByteArray *values, int count)
{
    if (!values)
        return;
    packing::setWords(area, limitOf(area, 1), start, count, *values);
    const ImagePlace place = imagePlaceOf(area);
    if (place.areaType >= 0)
        quality::hostSetImage(place.areaType, place.element + start,
                              qMin(count, values->size() / 2));
}

void GetBitFromUC(QByteArray &out, unsigned char *area, int start, int count)
{
    const qint64 limit = limitOf(area, 8);
    const qint64 n = limit == packing::kUnbounded ? count : qMin<qint64>(count, limit);
    packing::getBits(out, area, limit, start, n);
}

void GetWordFromUS(QByteArray &out, unsigned short *area, int start, int count)
{
    const qint64 limit = limitOf(area, 1);
    const qint64 n = limit == packing::kUnbounded ? count : qMin<qint64>(count, limit);
    packing::getWords(out, area, limit, start, n);
}
