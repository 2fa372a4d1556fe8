#include "core/host_callback.h"

#include "core/tarvik.h"

__thread bool hostCallbackRunning = false;

bool screenWriteRefusedInCallback()
{
    const COM_INFO *ci = PLC_driver.comInfo;
    return hostCallbackRunning && ci && ci->writeMode == 2;
}

HostCallbackScope::HostCallbackScope() : outer_(hostCallbackRunning)
{
    hostCallbackRunning = true;
}

HostCallbackScope::~HostCallbackScope()
{
    hostCallbackRunning = outer_;
}
