/*
 * Keeps a per-thread flag that a scope object raises, so entry points can ask whether their own
 * thread is already inside the callback.
 */
#include "core/host_callback.h"

#include "core/tarvik.h"

namespace
{

thread_local bool tInsideCallback = false;

} // namespace

bool insideHostCallback()
{
    return tInsideCallback;
}

bool screenWriteRefusedInCallback()
{
    const COM_INFO *ci = PLC_driver.comInfo;
    return tInsideCallback && ci && ci->writeMode == 2;
}

HostCallbackScope::HostCallbackScope() : outer_(tInsideCallback)
{
    tInsideCallback = true;
}

HostCallbackScope::~HostCallbackScope()
{
    tInsideCallback = outer_;
}
