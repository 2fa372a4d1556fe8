// Puts the driver instance back into its state right after load, for tests
// and benchmarks that run many cases in one process.
#ifndef TARVIK_KIT_DRIVER_RESET_H
#define TARVIK_KIT_DRIVER_RESET_H

namespace kit
{

// Empty lists and queues, zeroed image, fresh counters, an empty journal, no
// callback, and no memory kept for reuse; comInfo is left as it is. No other
// thread may use the driver meanwhile.
void resetDriver();

} // namespace kit

#endif
