/*
 * Builds settings records by zeroing a whole COM_INFO first, so a word that usualSettings() does
 * not set stays 0.
 */
#include "kit/settings.h"

#include <cstring>

namespace kit
{

COM_INFO blankSettings()
{
    COM_INFO ci;
    std::memset(&ci, 0, sizeof ci);
    return ci;
}

COM_INFO usualSettings(Writes writes)
{
    COM_INFO ci = blankSettings();
    ci.blockSize = 32;
    ci.stationNo = 1;
    ci.retryLimit = 2;
    ci.writeMode = writes == Writes::SentToController ? 2 : 0;
    return ci;
}

} // namespace kit
