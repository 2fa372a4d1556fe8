// Durations of many calls of one kind, kept whole for exact percentiles.
#ifndef TARVIK_BENCH_SUPPORT_LATENCY_SAMPLES_H
#define TARVIK_BENCH_SUPPORT_LATENCY_SAMPLES_H

#include <cstdint>
#include <vector>

namespace bench
{

class LatencySamples
{
  public:
    // Room for capacity samples is taken now; add() never allocates, and
    // drops samples beyond the capacity (the maximum still sees them).
    explicit LatencySamples(std::size_t capacity);

    void add(std::int64_t ns)
    {
        if (ns > max_)
            max_ = ns;
        if (ns > limit_)
            ++over_;
        ++count_;
        if (samples_.size() < samples_.capacity())
            samples_.push_back(ns);
    }

    std::uint64_t count() const { return count_; }
    std::int64_t maxNs() const { return max_; }
    // Samples above the limit given to countOver (all samples, kept or not).
    void countOver(std::int64_t limitNs) { limit_ = limitNs; }
    std::uint64_t over() const { return over_; }
    // The q-quantile (0..1) of the kept samples, 0 when there are none.
    std::int64_t quantileNs(double q) const;

  private:
    std::vector<std::int64_t> samples_;
    std::int64_t max_ = 0;
    std::int64_t limit_ = INT64_MAX;
    std::uint64_t count_ = 0;
    std::uint64_t over_ = 0;
};

} // namespace bench

#endif
