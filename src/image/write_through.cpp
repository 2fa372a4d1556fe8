// Write-through of written values into the register image.
#include "image/write_through.h"

#include "image/packing.h"
#include "image/quality_hooks.h"
#include "image/register_image.h"
#include "image/station_image.h"

void writeIntoImage(RegisterImage &d, const RW_VAR &var, bool multiStation)
{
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
