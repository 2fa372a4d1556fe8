// Puts the driver instance back into its state right after load, for tests
// and benchmarks that run many cases in one process.
#ifndef TARVIK_TESTS_DRIVER_RESET_H
#define TARVIK_TESTS_DRIVER_RESET_H

// Empty lists and queues, zeroed image, fresh counters, an empty journal, no
// callback, and no memory kept for reuse; comInfo is left as it is. No other
// thread may use the driver meanwhile.
void resetDriver();

#endif
