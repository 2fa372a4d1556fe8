// The checks after a soak, from the run's JSON and the simulator's exit JSON
// (its memory and the faults it injected):
//   - every fault kind asked for was injected, and enough exchanges ended;
//   - every write and one-shot read was settled, the host's mirror of the
//     write queue never disagreed with the driver, one-shot requesters were
//     told exactly once, screen reads were well formed;
//   - every write is in the controller's memory or was reported: for each
//     written range the memory holds the value of the last write confirmed,
//     or of a write sent after it whose exchange failed (it may have arrived
//     before its reply was lost); writes purged or superseded never went out;
//   - after the clean cycle the image equals the controller's memory;
//   - the resident size grew by no more than the bound after warm-up.
#ifndef TARVIK_SOAK_SOAK_VERIFY_H
#define TARVIK_SOAK_SOAK_VERIFY_H

#include "soak_options.h"

// 0 when every check holds, 1 otherwise (each failure printed).
int verifySoak(const VerifyOptions &options);

#endif
