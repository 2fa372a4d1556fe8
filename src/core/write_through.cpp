// Write-through of written values into the register image.
#include "core/write_through.h"

#include "core/image_areas.h"
#include "core/instance/driver_lock.h"
#include "core/instance/settings.h"
#include "core/instance/tarvik.h"
#include "core/quality_hooks.h"
#include "core/station_image.h"
#include "image/packing.h"

void writeThrough(Tarvik &d, const RW_VAR &var, bool multiStation)
{
    DriverLock lock(d.imageMutex);
    if (multiStation) {
        station_image::write(d, var);
        return;
    }
    const ImageArea a = imageArea(d, var.areaType);
    // The units the packing writes: as far as the values cover the count.
    if (a.isBitArea()) {
        packing::setBits(a.bits, a.addresses(), var.address, var.count, var.data);
        quality::hook::hostSetImage(d, var.areaType, var.address, qMin(var.count, var.data.size()));
    } else if (a.isWordArea()) {
        packing::setWords(a.words, a.addresses(), var.address, var.count, var.data);
        quality::hook::hostSetImage(d, var.areaType, var.address,
                                    qMin(var.count, var.data.size() / 2));
    }
}

void writeThroughNow(Tarvik &d, const RW_VAR &var)
{
    if (const COM_INFO *ci = d.comInfo)
        writeThrough(d, var, settingsWord(ci->multiStation) != 0);
}
