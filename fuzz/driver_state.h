// The settings record the fuzz targets hand the driver, how they change its
// words, and the reset of the driver between inputs.
#ifndef TARVIK_FUZZ_DRIVER_STATE_H
#define TARVIK_FUZZ_DRIVER_STATE_H

#include "tarvik_records.h"

namespace fuzz
{

COM_INFO &settings();
// Sets word `word` (0..18) of the record.
void setSettingsWord(int word, int value);
// True while the host changed frameTotal or frameIndex during the exchange
// in progress (the frame count checks are then off until it ends).
bool frameWordsChanged();
// A new exchange's builder has set both words, or the exchange ended.
void clearFrameWordsChanged();

// Resets the driver to its state after load, with a zeroed record and no
// callback.
void resetDriver();

} // namespace fuzz

#endif
