#include "kit/driver_reset.h"

#include "core/instance/driver_lock.h"
#include "core/instance/instance_reset.h"
#include "core/instance/tarvik.h"

namespace kit
{

void resetDriver()
{
    // Held as every writer of the lists and the image holds them.
    DriverLock lists(PLC_driver.listMutex);
    DriverLock image(PLC_driver.imageMutex);
    resetInstance(PLC_driver);
    // And what the instance keeps across a reset, so that every test starts
    // with the memory of a library just loaded.
    releaseKeptMemory(PLC_driver);
}

} // namespace kit
