// Driver state for the benchmarks: a settings record and a clean instance.
#ifndef TARVIK_BENCH_SUPPORT_DRIVER_STATE_H
#define TARVIK_BENCH_SUPPORT_DRIVER_STATE_H

#include "driver_reset.h"
#include "tarvik_records.h"

namespace bench
{

// Usual settings: block size 32, station 1, two retries, link mode,
// single-station, writes sent to the controller.
COM_INFO benchSettings();

// Puts PLC_driver back into its state right after load, except comInfo.
using ::resetDriver;

} // namespace bench

#endif
