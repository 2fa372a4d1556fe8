// Write-through of written values into the register image.
#include "core/write_through.h"

#include "core/driver_lock.h"
#include "core/image_areas.h"
#include "core/quality_hooks.h"
#include "core/settings.h"
#include "core/station_image.h"
#include "core/tarvik.h"
#include "image/packing.h"
#include "tarvik_internal.h"

void writeThrough(const RW_VAR &var, bool multiStation)
{
    DriverLock lock(PLC_driver.imageMutex);
    if (multiStation) {
        station_image::write(var);
        return;
    }
    const ImageArea a = imageArea(var.areaType);
    // The units the packing writes: as far as the values cover the count.
    if (a.isBitArea()) {
        packing::setBits(a.bits, a.addresses(), var.address, var.count, var.data);
        quality::hook::hostSetImage(var.areaType, var.address, qMin(var.count, var.data.size()));
    } else if (a.isWordArea()) {
        packing::setWords(a.words, a.addresses(), var.address, var.count, var.data);
        quality::hook::hostSetImage(var.areaType, var.address,
                                    qMin(var.count, var.data.size() / 2));
    }
}

void WriteDataToLocal(RW_VAR *var)
{
    const COM_INFO *ci = PLC_driver.comInfo;
    if (var && ci)
        writeThrough(*var, settingsWord(ci->multiStation) != 0);
}
