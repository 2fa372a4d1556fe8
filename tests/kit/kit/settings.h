// The settings records handed to the driver by the tests, the benchmarks and
// the fuzz targets.
#ifndef TARVIK_KIT_SETTINGS_H
#define TARVIK_KIT_SETTINGS_H

#include "tarvik_records.h"

namespace kit
{

// Every word 0.
COM_INFO blankSettings();

// Where a screen's write goes (word 16, writeMode).
enum class Writes {
    KeptInImage,      // 0: the image takes the value, no frame is sent
    SentToController, // 2: the write is sent to the controller
};

// Usual settings: block size 32, station 1, two retries, link mode,
// single-station; every other word 0 but writeMode.
COM_INFO usualSettings(Writes writes = Writes::KeptInImage);

} // namespace kit

#endif
