// The figures of one operation repeated in a steady loop: the spread of its
// duration, and the heap allocations and minor page faults of the process
// while it ran.
#ifndef QUORVEX_BENCH_OPERATIONSAMPLES_H
#define QUORVEX_BENCH_OPERATIONSAMPLES_H

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

// The value below which a fraction of the sorted (non-empty) samples lie,
// by nearest rank: the one definition of every median and percentile the
// suite reports (median_us, p90_us, p99_us).
double quantile(const std::vector<double>& sorted, double fraction);

class OperationSamples {
 public:
  // Room for capacity operations is made here, so that recording allocates
  // nothing.
  explicit OperationSamples(std::size_t capacity);

  // Brackets one operation; stop() returns its seconds. Only the operation
  // is timed; the counters are read just outside the clock readings.
  void start();
  double stop();

  // Returns the median of the recorded durations (0 with none).
  double medianSeconds() const;

  // Sets the counters PREFIX median_us, p90_us, p99_us, p99_over_median,
  // allocs_per_op and minor_faults_per_op (means over the operations).
  void report(benchmark::State& state, const std::string& prefix) const;

 private:
  using Clock = std::chrono::steady_clock;
  std::vector<double> m_seconds;
  std::size_t m_operations = 0;
  std::uint64_t m_allocations = 0;
  long m_faults = 0;
  std::uint64_t m_startAllocations = 0;
  long m_startFaults = 0;
  Clock::time_point m_startTime;
};

// Returns the seconds a plain memcpy of octets takes from one buffer into
// the next of destinations buffers of that size, all touched before: the
// median of repeated copies, measured once per size in this run. With one
// destination both buffers stay in the cache as far as they fit; with
// several, the copies go through memory as a ring buffer's do.
double memcpySeconds(std::size_t octets, std::size_t destinations = 1);

#endif
