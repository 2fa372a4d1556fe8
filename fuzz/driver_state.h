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

// The driver as it is right after load, with a zeroed record and no
// callback, for each input. endInput() resets the driver and the checks'
// copies of its state; beginInput() resets the record and repeats the rest
// only when the last input did not end that way (the first input). What an
// input allocates is so freed by its end, and libFuzzer's leak check (which
// runs an input again whenever it ends with more allocations than frees)
// has nothing to chase.
void beginInput();
void endInput();

} // namespace fuzz

#endif
