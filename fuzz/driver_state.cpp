#include "driver_state.h"

#include "callback_checks.h"
#include "driver_reset.h"
#include "exchange_log.h"
#include "image_checks.h"
#include "quality_model.h"
#include "queue_snapshot.h"

#include "core/kept_memory.h"
#include "core/tarvik.h"
#include "tarvik.h"

#include <cstring>

namespace fuzz
{

namespace
{

COM_INFO theSettings;
bool frameWordsTouched = false;

} // namespace

COM_INFO &settings()
{
    return theSettings;
}

void setSettingsWord(int word, int value)
{
    static_assert(sizeof(COM_INFO) == 19 * sizeof(int), "COM_INFO is words 0..18");
    if (word < 0 || word > 18)
        return;
    int *words = reinterpret_cast<int *>(&theSettings);
    words[word] = value;
    if (word == 11 || word == 12)
        frameWordsTouched = true;
}

bool frameWordsChanged()
{
    return frameWordsTouched;
}

void clearFrameWordsChanged()
{
    frameWordsTouched = false;
}

namespace
{

bool driverClean = false;

void resetRecord()
{
    std::memset(&theSettings, 0, sizeof theSettings);
    frameWordsTouched = false;
    SetComInfo(&theSettings);
    useCallback(false);
}

} // namespace

void beginInput()
{
    if (!driverClean)
        endInput();
    driverClean = false;
    resetRecord();
}

void endInput()
{
    // The reset empties the instance; what the driver keeps outside it goes
    // too, so that the input's allocations are freed by its end (otherwise
    // libFuzzer runs it again for a leak check).
    ::resetDriver();
    releaseKeptMemory(PLC_driver);
    forgetSnapshots();
    forgetExchanges();
    quality_model::forget();
    ImageGuard::forgetImage();
    clearCallbacks();
    forgetOnceRefused();
    resetRecord();
    driverClean = true;
}

} // namespace fuzz
