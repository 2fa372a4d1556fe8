// The screens' access to the register image: GetRegisterData reads from it,
// SetRegisterData writes into it or queues writes for the controller.
#include "areas/area_table.h"
#include "core/driver_lock.h"
#include "core/image_areas.h"
#include "core/piece_values.h"
#include "core/station_image.h"
#include "core/tarvik.h"
#include "core/write_queue.h"
#include "image/packing.h"
#include "link/frame_limits.h"
#include "lists/blocks.h"
#include "tarvik.h"
#include "tarvik_internal.h"

namespace
{

// The write request SetRegisterData builds, without its range and values.
RW_VAR writeRequest(const COM_INFO &ci, const QString &label, int areaType, const QString &addrText,
                    int station, int ownerKind, int ownerId)
{
    RW_VAR r;
    r.ownerKind = ownerKind;
    r.ownerId = ownerId;
    r.rwFlag = 1;
    r.relayMode = ci.relayMode;
    r.nodeId = ci.localNode;
    r.label = label;
    r.addrText = addrText;
    r.areaType = areaType;
    r.station = ci.multiStation != 0 ? station : ci.stationNo;
    r.aux1 = 0;
    r.aux2 = 0;
    return r;
}

int queueForController(const COM_INFO &ci, RW_VAR request, int address, int count,
                       const QByteArray &values)
{
    const ImageArea a = imageArea(request.areaType);
    if ((!a.isBitArea() && !a.isWordArea()) || count <= 0 || ci.blockSize <= 0)
        return 0;
    const bool relay = ci.relayMode != 0;
    const bool bits = a.isBitArea();

    // Only the part inside the area is written.
    const qint64 clipped = areas::unitsInside(a.addresses(), address, count);
    if (clipped <= 0)
        return 0;

    // One piece a bit, or blocks of blockSize words with the remainder last
    // (no more words than one relay frame carries, in either mode).
    const qint64 piece = bits ? 1 : frame_limits::writePieceWords(ci.blockSize);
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
    return write_queue::addWhole(requests);
}

} // namespace

extern "C" {

int GetRegisterData(void * /*unused*/, int areaType, QString &addrText, int station,
                    QByteArray *values, int count)
{
    Tarvik &d = PLC_driver;
    if (!d.comInfo || !values)
        return 0;
    const int address = StringAddressToInt(areaType, addrText);
    if (address < 0)
        return 0;
    if (count <= 0)
        return 1;

    DriverLock lock(d.imageMutex);
    if (d.comInfo->multiStation != 0) {
        station_image::read(*values, station, areaType, address, count);
        return 1;
    }
    const ImageArea a = imageArea(areaType);
    const qint64 n = qMin(count, a.addresses());
    if (a.isBitArea())
        packing::getBits(*values, a.bits, a.addresses(), address, n);
    else if (a.isWordArea())
        packing::getWords(*values, a.words, a.addresses(), address, n);
    return 1;
}

int SetRegisterData(QString &label, int areaType, QString &addrText, int station,
                    QByteArray *values, int count, int ownerKind, int ownerId)
{
    if (screenWriteRefusedInCallback())
        return 0;
    const COM_INFO *ci = PLC_driver.comInfo;
    if (!ci || !values)
        return 0;
    const int address = StringAddressToInt(areaType, addrText);
    if (address < 0)
        return 0;

    RW_VAR request = writeRequest(*ci, label, areaType, addrText, station, ownerKind, ownerId);
    if (ci->writeMode != 2) {
        request.address = address;
        request.count = count;
        request.data = *values;
        WriteDataToLocal(&request);
        return 1;
    }
    return queueForController(*ci, request, address, count, *values);
}
}
