// Write-through of written values into the register image.
#include "core/driver_lock.h"
#include "core/image_areas.h"
#include "core/station_image.h"
#include "core/tarvik.h"
#include "image/packing.h"
#include "tarvik_internal.h"

// Puts a written record's values into the register image while holding imageMutex: through
// station_image when multiStation is nonzero, otherwise packed into the bit or word area of its
// type. A null var or missing comInfo changes nothing.
void WriteDataToLocal(RW_VAR *var)
{
    Tarvik &d = PLC_driver;
    if (!var || !d.comInfo)
        return;
    DriverLock lock(d.imageMutex);
    if (d.comInfo->multiStation != 0) {
        station_image::write(*var);
        return;
    }
    const ImageArea a = imageArea(var->areaType);
    if (a.isBitArea())
        packing::setBits(a.bits, a.addresses(), var->address, var->count, var->data);
    else if (a.isWordArea())
        packing::setWords(a.words, a.addresses(), var->address, var->count, var->data);
}
