// Memory the driver keeps outside its instance from one call to the next:
// the write queue's index, the frame records the exchange thread put aside
// and the records of the last read list. Each is bounded and reused, and
// each notices a list changed behind its back, so resetting the instance
// leaves them correct but holding memory of the requests before the reset.
#ifndef TARVIK_CORE_KEPT_MEMORY_H
#define TARVIK_CORE_KEPT_MEMORY_H

class Tarvik;

// Frees all of it, right after a reset of the instance (resetInstance), for
// a program that must then hold no memory of the requests before the reset:
// a fuzz target, whose every input must free what it allocated. The next
// calls build the index and take records afresh, with the same outcomes.
// No other thread may use the driver meanwhile.
//
// Unloading the library (dlclose, or the end of the program) needs none of
// this: each of the three owns what it keeps and frees it in its own static
// destructor. Nor may a static destructor call this: the write index is made
// at its first use, so it is destroyed before any object made at load, the
// instance and its listMutex included, and this would assign to a destroyed
// index and free its nodes a second time.
void releaseKeptMemory(Tarvik &d);

#endif
