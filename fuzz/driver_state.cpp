#include "driver_state.h"

#include "callback_checks.h"
#include "driver_reset.h"
#include "exchange_log.h"
#include "image_checks.h"
#include "queue_snapshot.h"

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

// Two parts of the driver's state live outside the instance and outlive
// its reset: the write queue's index, built anew when it finds the queue
// changed behind its back, and the records of the last read list, kept for
// the next rebuild to reuse. One write queued into the emptied queue and an
// empty rebuild of the read list make them let go of the input's requests
// now, so that the input's allocations are freed by its end (otherwise
// libFuzzer runs it again for a leak check).
void releaseKeptRequests()
{
    RW_VAR write;
    write.areaType = 7;
    write.count = 1;
    AddListWriteVar(&write, 0);
    QList<VAR_ITEM *> none;
    ReCreatReadVarList(&none);
    ::resetDriver();
}

void endInput()
{
    ::resetDriver();
    releaseKeptRequests();
    forgetSnapshots();
    forgetExchanges();
    ImageGuard::forgetImage();
    clearCallbacks();
    forgetOnceRefused();
    resetRecord();
    driverClean = true;
}

} // namespace fuzz
