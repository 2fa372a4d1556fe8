// Storing the payload of a data reply into the register image.
//
// The reply answers the frame the caller passes (the head of sendQueue),
// whose dataPos, dataLen and var say where the payload lies and where it goes. The caller
// holds imageMutex. The payload comes from the line: nothing outside the
// reply array is read, and a negative dataPos stores nothing.
#include "image/reply_store.h"

#include "image/packing.h"
#include "image/payload_digits.h"
#include "image/quality_hooks.h"
#include "image/register_image.h"
#include "image/station_image.h"

namespace
{

// Items of itemChars characters each that the reply holds from head's
// dataPos on, at most dataLen / itemChars; 0 when dataPos is negative. In
// int: the size less a dataPos that is not negative cannot overflow.
int itemsInReply(const QByteArray &reply, const Protocol &head, int itemChars)
{
    if (head.dataPos < 0 || head.dataLen <= 0)
        return 0;
    const int available = (reply.size() - head.dataPos) / itemChars;
    return qMax(0, qMin(head.dataLen / itemChars, available));
}

// Limit of an area pointer: the rest of the image array it points into, or
// only the sign for storage the caller vouches for.
template <typename T> qint64 limitOf(RegisterImage &d, const T *area)
{
    const qint64 n = imageElementsFrom(d.arrays, area);
    return n < 0 ? packing::kUnbounded : n;
}

using areas::floorDiv8;

} // namespace

namespace
{

// The elements a store wrote: n from first.
struct Stored {
    qint64 first = 0;
    qint64 n = 0;
};

// The payload of head's reply into words [0, limit) of area.
Stored storeWords(const QByteArray &reply, const Protocol &head, quint16 *area, qint64 limit)
{
    const qint64 n = itemsInReply(reply, head, 4);
    const packing::Span s = packing::inside(limit, head.var.address, n);
    if (s.hi <= s.lo)
        return {};
    const qint64 first = head.var.address + s.lo;
    payload::decodeWords(reply.constData() + (head.dataPos + 4 * s.lo), area + first, s.hi - s.lo);
    return {first, s.hi - s.lo};
}

// The payload of head's reply into bytes [0, limit) of a bit area.
Stored storeBits(const QByteArray &reply, const Protocol &head, quint8 *area, qint64 limit)
{
    const qint64 n = itemsInReply(reply, head, 2);
    const qint64 firstByte = floorDiv8(head.var.address);
    const packing::Span s = packing::inside(limit, firstByte, n);
    if (s.hi <= s.lo)
        return {};
    const qint64 first = firstByte + s.lo;
    payload::decodeBytes(reply.constData() + (head.dataPos + 2 * s.lo), area + first, s.hi - s.lo);
    return {first, s.hi - s.lo};
}

// storeWords and storeBits for the area's own array (limit: its size) when
// the first element lies inside it, the usual reply, in 32-bit arithmetic;
// any other goes the general way.
Stored storeWordsInArea(const QByteArray &reply, const Protocol &head, quint16 *area, int limit)
{
    const int n = packing::countInside(limit, head.var.address, itemsInReply(reply, head, 4));
    if (n < 0)
        return storeWords(reply, head, area, limit);
    if (n == 0)
        return {};
    payload::decodeWords(reply.constData() + head.dataPos, area + head.var.address, n);
    return {head.var.address, n};
}

Stored storeBitsInArea(const QByteArray &reply, const Protocol &head, quint8 *area, int limit)
{
    const int firstByte = int(floorDiv8(head.var.address));
    const int n = packing::countInside(limit, firstByte, itemsInReply(reply, head, 2));
    if (n < 0)
        return storeBits(reply, head, area, limit);
    if (n == 0)
        return {};
    payload::decodeBytes(reply.constData() + head.dataPos, area + firstByte, n);
    return {firstByte, n};
}

} // namespace

void storeUnjudgedWords(RegisterImage &d, const Protocol *head, const QByteArray *reply,
                        quint16 *area)
{
    if (!reply || !area || !head)
        return;
    const Stored stored = storeWords(*reply, *head, area, limitOf(d, area));
    // Called by a host into the image, the store has not been judged: its
    // words are the host's, as any it writes there.
    const ImagePlace place = imagePlaceOf(d.arrays, area);
    if (place.areaType >= 0)
        quality::hostSetImage(d, place.areaType, place.element + stored.first, stored.n);
}

void storeUnjudgedBits(RegisterImage &d, const Protocol *head, const QByteArray *reply,
                       quint8 *area)
{
    if (!reply || !area || !head)
        return;
    const Stored stored = storeBits(*reply, *head, area, limitOf(d, area));
    const ImagePlace place = imagePlaceOf(d.arrays, area);
    if (place.areaType >= 0)
        quality::hostSetImage(d, place.areaType, (place.element + stored.first) * 8, stored.n * 8);
}

void storeReply(RegisterImage &d, const QByteArray &reply, const Protocol &head, bool multiStation,
                quality::Stamp stamp)
{
    if (multiStation) {
        station_image::store(d, reply, head, stamp);
        return;
    }
    // The area's own array from its start: its limit is the area's size, as
    // SaveWordToUS and SaveBitToUC would find it from the pointer.
    const int areaType = head.var.areaType;
    const ImageArea a = imageArea(d, areaType);
    if (!a.isBitArea() && !a.isWordArea())
        return;
    const Stored stored = a.isBitArea() ? storeBitsInArea(reply, head, a.bits, a.elements)
                                        : storeWordsInArea(reply, head, a.words, a.elements);
    quint64 *records = d.quality.image + quality::kImageOffsets.of[areaType];
    quality::hook::stampRecords(records + stored.first, stored.n, stamp);
}
