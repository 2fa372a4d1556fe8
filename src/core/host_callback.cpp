#include "core/host_callback.h"

#include "core/tarvik.h"

namespace
{

// Asked on every entry into the exchange loop. The initial-exec model makes
// that one load, where the default model of a shared library calls into the
// dynamic linker each time; one byte of the static TLS reserve, which glibc
// keeps for libraries loaded later, is enough.
__attribute__((tls_model("initial-exec"))) thread_local bool tInsideCallback = false;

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
