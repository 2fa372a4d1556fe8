// Size limits of the request queues.
#ifndef TARVIK_LISTS_QUEUE_LIMITS_H
#define TARVIK_LISTS_QUEUE_LIMITS_H

namespace lists
{

// The coalescing write path and the splitting one-shot path stop adding at
// this many entries; the unconditional path (mode 1) has no limit.
constexpr int kQueueLimit = 1024;

} // namespace lists

#endif
