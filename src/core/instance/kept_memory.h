// Memory the driver keeps for reuse from one call to the next, the one part
// of the instance (Tarvik::kept) that outlives resetInstance:
// - the frame records the exchange thread put aside (frame_queue::SpareRecords,
//   core/exchange/frame_queue.h), at most four, each with its frame buffer;
// - the records of the read list the last rebuild replaced
//   (read_list::SpareRecords, lists/read_list.h), for the next rebuild to
//   write its requests into.
// Each is bounded and reused, and nothing of a request before the reset can
// be seen through it: a reused record gets every field of its new request
// (core/exchange/request_copy.h, and the read list's RequestWriter), so the calls
// after a reset have the same outcomes whether the memory was kept or not.
// The reset keeps it on purpose: it is the driver's memory, not its state,
// and a host that resets and refills the driver reuses it.
//
// The write queue's index is not kept memory: it describes writeList, which
// the reset empties, so resetInstance resets it too (Tarvik::writeIndex).
#ifndef TARVIK_CORE_KEPT_MEMORY_H
#define TARVIK_CORE_KEPT_MEMORY_H

#include "core/exchange/frame_queue.h"
#include "lists/read_list.h"

struct KeptMemory {
    frame_queue::SpareRecords frames;
    read_list::SpareRecords readRecords;

    // Frees all of it, for a program that must hold no memory of the
    // requests before a reset: the tests' reset, and a fuzz target, whose
    // every input must free what it allocated. The next calls take records
    // afresh, with the same outcomes. No other thread may use the driver
    // meanwhile. Inline, so that a program seeing only the library's
    // exported symbols compiles the same source.
    //
    // Unloading the library (dlclose, or the end of the program) needs none
    // of this: each store frees what it keeps in its destructor, with the
    // instance.
    void release()
    {
        frames.release();
        readRecords.release();
    }
};

#endif
