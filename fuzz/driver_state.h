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
// callback, and the checks' copies of its state with it. The targets call it
// before and after each input: what an input allocates is freed by its end,
// so libFuzzer's leak check (which runs an input again whenever it ends with
// more allocations than frees) has nothing to chase.
void resetDriver();

} // namespace fuzz

#endif
