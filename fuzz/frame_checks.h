// The frames waiting in sendQueue: at most two (the probe and its request),
// each well formed, and the host's frame counters in step with them.
#ifndef TARVIK_FUZZ_FRAME_CHECKS_H
#define TARVIK_FUZZ_FRAME_CHECKS_H

namespace fuzz
{

void checkFrames();

} // namespace fuzz

#endif
