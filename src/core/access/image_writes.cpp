/*
 * Stores a request's values into the register image under imageMutex, taking the multi-station
 * choice from the caller or from the current settings record.
 */
#include "core/access/image_writes.h"

#include "core/instance/driver_lock.h"
#include "core/instance/settings.h"
#include "core/instance/tarvik.h"
#include "image/write_through.h"

void writeThrough(Tarvik &d, const RW_VAR &var, bool multiStation)
{
    DriverLock lock(d.imageMutex);
    writeIntoImage(d.image, var, multiStation);
}

void writeThroughNow(Tarvik &d, const RW_VAR &var)
{
    if (const COM_INFO *ci = d.comInfo)
        writeThrough(d, var, settingsWord(ci->multiStation) != 0);
}
