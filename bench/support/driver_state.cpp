/*
 * Builds a settings record from all zero bytes, so unset fields such as relayMode read 0.
 */
#include "support/driver_state.h"

#include <cstring>

namespace bench
{

COM_INFO benchSettings()
{
    COM_INFO ci;
    std::memset(&ci, 0, sizeof ci);
    ci.blockSize = 32;
    ci.stationNo = 1;
    ci.retryLimit = 2;
    ci.writeMode = 2;
    return ci;
}

} // namespace bench
