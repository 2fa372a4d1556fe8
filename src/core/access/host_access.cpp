// The screens' access to the register image: GetRegisterData reads from it,
// SetRegisterData writes into it or queues writes for the controller.
#include "areas/area_table.h"
#include "core/access/image_writes.h"
#include "core/diagnostics/diag_record.h"
#include "core/instance/driver_lock.h"
#include "core/instance/entry_work.h"
#include "core/instance/settings.h"
#include "core/instance/tarvik.h"
#include "core/lists/write_queue.h"
#include "image/image_areas.h"
#include "image/image_reads.h"
#include "image/quality.h"
#include "image/write_through.h"
#include "link/frame_limits.h"
#include "lists/address_digits.h"
#include "lists/blocks.h"
#include "lists/piece_values.h"
#include "tarvik.h"
#include "tarvik_quality.h"

namespace
{

// The write request SetRegisterData builds, without its range and values.
RW_VAR writeRequest(const Settings &s, const QString &label, int areaType, const QString &addrText,
                    int station, int ownerKind, int ownerId)
{
    RW_VAR r;
    r.ownerKind = ownerKind;
    r.ownerId = ownerId;
    r.rwFlag = 1;
    r.relayMode = s.relayMode;
    r.nodeId = s.localNode;
    r.label = label;
    r.addrText = addrText;
    r.areaType = areaType;
    r.station = s.multi() ? station : s.stationNo;
    r.aux1 = 0;
    r.aux2 = 0;
    return r;
}

int queueForController(Tarvik &d, const Settings &s, RW_VAR request, int address, int count,
                       const QByteArray &values)
{
    const ImageArea a = imageArea(d.image, request.areaType);
    if ((!a.isBitArea() && !a.isWordArea()) || count <= 0 || s.blockSize <= 0)
        return 0;
    const bool relay = s.relay();
    const bool bits = a.isBitArea();

    // Only the part inside the area is written.
    const qint64 clipped = areas::unitsInside(a.addresses(), address, count);
    if (clipped <= 0)
        return 0;

    // One piece a bit, or blocks of blockSize words with the remainder last
    // (no more words than one frame of the mode carries).
    const qint64 piece = bits ? 1 : frame_limits::writePieceWords(s.blockSize, relay);
    write_queue::Pieces requests;
    requests.reserve(int((clipped + piece - 1) / piece));
    bool refused = false;
    lists::forEachBlock(address, clipped, piece, piece, [&](int pieceAddress, int pieceCount) {
        request.address = pieceAddress;
        request.count = pieceCount;
        // A link frame that could not carry a piece would be dropped later
        // without notice; such a write is refused whole.
        if (refused || (!relay && !frame_limits::linkWriteFits(request))) {
            refused = true;
            return;
        }
        request.data =
            piece_values::shared(bits, qint64(pieceAddress) - address, pieceCount, values);
        requests.append(request);
    });
    if (refused)
        return 0;

    // All pieces are queued, or none: a write cut at the queue limit would
    // reach the controller in part.
    return write_queue::addWhole(d, requests, s.multi());
}

// GetRegisterQuality and GetRegisterDataQuality: values (when asked for)
// and quality under one hold of imageMutex.
int rangeQuality(Tarvik &d, int areaType, const QString &addrText, int station, QByteArray *values,
                 int count, RANGE_QUALITY *out)
{
    if (!d.comInfo || !out)
        return 0;
    const quint32 filled = diag::filledSize(diag::hostSize(out), sizeof(RANGE_QUALITY));
    if (filled == 0 || !areas::isArea(areaType) || count <= 0)
        return 0;
    const bool multi = settingsWord(d.comInfo->multiStation) != 0;
    const int address = lists::convertedAddress(areaType, addrText);
    if (address < 0)
        return 0;
    // Read before the lock: a reply stored meanwhile is younger than now and
    // its age reads as 0.
    const quality::Stamp now = quality::clockNow();
    RANGE_QUALITY q{};
    q.size = sizeof q;
    {
        DriverLock lock(d.imageMutex);
        if (values)
            readImage(d.image, *values, multi, station, areaType, address, count,
                      ImageCells::onlyExisting);
        quality::ofRange(d.image, q, multi, station, areaType, address, count, now);
    }
    diag::copyPrefix(q, out, filled);
    return int(filled);
}

int getData(Tarvik &d, int areaType, const QString &addrText, int station, QByteArray *values,
            int count)
{
    if (!d.comInfo || !values)
        return 0;
    const bool multi = settingsWord(d.comInfo->multiStation) != 0;
    const int address = lists::convertedAddress(areaType, addrText);
    if (address < 0)
        return 0;
    if (count <= 0)
        return 1;

    DriverLock lock(d.imageMutex);
    readImage(d.image, *values, multi, station, areaType, address, count, ImageCells::mayCreate);
    return 1;
}

int setData(Tarvik &d, const QString &label, int areaType, const QString &addrText, int station,
            const QByteArray *values, int count, int ownerKind, int ownerId)
{
    const COM_INFO *ci = d.comInfo;
    if (!ci)
        return 0;
    // Every decision below is taken on this one reading of the settings: a
    // write mode read twice could pass the refusal as 0 and be queued as 2,
    // taking listMutex inside the callback.
    const Settings s = readSettings(*ci);
    if (s.writesToController() && insideHostCallback())
        return 0;
    if (!values)
        return 0;
    const int address = lists::convertedAddress(areaType, addrText);
    if (address < 0)
        return 0;

    RW_VAR request = writeRequest(s, label, areaType, addrText, station, ownerKind, ownerId);
    if (entersImage(WriteStep::written, s.writesToController(), commFailedNow(d))) {
        request.address = address;
        request.count = count;
        request.data = *values;
        writeThrough(d, request, s.multi());
        return 1;
    }
    return queueForController(d, s, request, address, count, *values);
}

} // namespace

TARVIK_WORK_INLINED int entry::getData(Tarvik &d, int areaType, const QString &addrText,
                                       int station, QByteArray *values, int count)
{
    return ::getData(d, areaType, addrText, station, values, count);
}

TARVIK_WORK_INLINED int entry::setData(Tarvik &d, const QString &label, int areaType,
                                       const QString &addrText, int station,
                                       const QByteArray *values, int count, int ownerKind,
                                       int ownerId)
{
    return ::setData(d, label, areaType, addrText, station, values, count, ownerKind, ownerId);
}

TARVIK_WORK_INLINED int entry::rangeQuality(Tarvik &d, int areaType, const QString &addrText,
                                            int station, QByteArray *values, int count,
                                            RANGE_QUALITY *out)
{
    return ::rangeQuality(d, areaType, addrText, station, values, count, out);
}

extern "C" {

int GetRegisterData(void * /*unused*/, int areaType, QString &addrText, int station,
                    QByteArray *values, int count)
{
    return getData(PLC_driver, areaType, addrText, station, values, count);
}

int SetRegisterData(QString &label, int areaType, QString &addrText, int station,
                    QByteArray *values, int count, int ownerKind, int ownerId)
{
    return setData(PLC_driver, label, areaType, addrText, station, values, count, ownerKind,
                   ownerId);
}

int GetRegisterQuality(int areaType, QString &addrText, int station, int count,
                       RANGE_QUALITY *quality)
{
    return rangeQuality(PLC_driver, areaType, addrText, station, nullptr, count, quality);
}

int GetRegisterDataQuality(int areaType, QString &addrText, int station, QByteArray *values,
                           int count, RANGE_QUALITY *quality)
{
    return values ? rangeQuality(PLC_driver, areaType, addrText, station, values, count, quality)
                  : 0;
}
}
