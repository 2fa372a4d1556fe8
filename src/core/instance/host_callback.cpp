#include "core/instance/host_callback.h"

__thread bool hostCallbackRunning = false;

HostCallbackScope::HostCallbackScope() : outer_(hostCallbackRunning)
{
    hostCallbackRunning = true;
}

HostCallbackScope::~HostCallbackScope()
{
    hostCallbackRunning = outer_;
}
