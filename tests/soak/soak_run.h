// The soak itself: the driver linked into this process, its exchange loop on
// a serial line, two screens writing, two screens reading and a requester of
// one-shot reads, all at once, until the requested number of exchanges have
// ended. Then the writes stop, the host waits until every write and one-shot
// read is settled and until every entry of the read list has had a good
// reply once more, reads the image and prints the JSON report.
#ifndef TARVIK_SOAK_SOAK_RUN_H
#define TARVIK_SOAK_SOAK_RUN_H

#include "soak_options.h"

// Exit code 0 when the run completed (the check is verifySoak's), 1 when the
// line could not be opened or the queues did not settle in time.
int runSoak(const RunOptions &options);

#endif
