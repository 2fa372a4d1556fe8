#include "support/latency_samples.h"

#include <algorithm>
#include <cmath>

namespace bench
{

LatencySamples::LatencySamples(std::size_t capacity)
{
    samples_.reserve(capacity);
}

std::int64_t LatencySamples::quantileNs(double q) const
{
    if (samples_.empty())
        return 0;
    std::vector<std::int64_t> sorted(samples_);
    // Nearest rank: the smallest sample with at least q of all at or below it.
    const std::size_t nearest = std::size_t(std::ceil(q * double(sorted.size())));
    const std::size_t rank = std::min(sorted.size(), std::max<std::size_t>(1, nearest)) - 1;
    std::nth_element(sorted.begin(), sorted.begin() + std::ptrdiff_t(rank), sorted.end());
    return sorted[rank];
}

} // namespace bench
