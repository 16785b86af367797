#include "OperationSamples.h"

#include <sys/resource.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <utility>

#include "HeapCounter.h"

namespace {

long minorFaults() {
  rusage usage;
  ::getrusage(RUSAGE_SELF, &usage);
  return usage.ru_minflt;
}

}  // namespace

// The value below which a fraction of the sorted samples lie (nearest rank).
double quantile(const std::vector<double>& sorted, double fraction) {
  // Adding 0.5 before the cast rounds to the nearest index: with 21 samples, 0.5 gives 10.5, hence
  // index 10, the middle one. The samples must not be empty, or size() - 1 would wrap.
  const std::size_t rank =
      static_cast<std::size_t>(fraction * static_cast<double>(sorted.size() - 1) + 0.5);
  return sorted[std::min(rank, sorted.size() - 1)];
}

OperationSamples::OperationSamples(std::size_t capacity) { m_seconds.reserve(capacity); }

void OperationSamples::start() {
  m_startFaults = minorFaults();
  m_startAllocations = heapAllocations();
  m_startTime = Clock::now();
}

double OperationSamples::stop() {
  const Clock::time_point end = Clock::now();
  m_allocations += heapAllocations() - m_startAllocations;
  m_faults += minorFaults() - m_startFaults;
  ++m_operations;
  const double seconds = std::chrono::duration<double>(end - m_startTime).count();
  // Never grows the vector, since a reallocation would show up in the allocation counts.
  // Operations beyond the capacity still count in the means but not in the quantiles.
  if (m_seconds.size() < m_seconds.capacity()) {
    m_seconds.push_back(seconds);
  }
  return seconds;
}

double OperationSamples::medianSeconds() const {
  if (m_seconds.empty()) {
    return 0;
  }
  std::vector<double> sorted(m_seconds);
  std::sort(sorted.begin(), sorted.end());
  return quantile(sorted, 0.5);
}

void OperationSamples::report(benchmark::State& state, const std::string& prefix) const {
  // A stored duration implies at least one operation, so past this point the divisions by
  // operations are by 1 or more.
  if (m_seconds.empty()) {
    return;
  }
  std::vector<double> sorted(m_seconds);
  std::sort(sorted.begin(), sorted.end());
  const double median = quantile(sorted, 0.5);
  const double operations = static_cast<double>(m_operations);
  state.counters[prefix + "median_us"] = median * 1e6;
  state.counters[prefix + "p90_us"] = quantile(sorted, 0.9) * 1e6;
  state.counters[prefix + "p99_us"] = quantile(sorted, 0.99) * 1e6;
  state.counters[prefix + "p99_over_median"] = quantile(sorted, 0.99) / median;
  state.counters[prefix + "allocs_per_op"] = static_cast<double>(m_allocations) / operations;
  state.counters[prefix + "minor_faults_per_op"] = static_cast<double>(m_faults) / operations;
}

double memcpySeconds(std::size_t octets, std::size_t destinations) {
  static std::map<std::pair<std::size_t, std::size_t>, double> measured;
  const std::pair<std::size_t, std::size_t> key(octets, destinations);
  auto found = measured.find(key);
  if (found != measured.end()) {
    return found->second;
  }
  std::vector<char> source(octets, 1);
  std::vector<std::vector<char> > destination(destinations, std::vector<char>(octets, 2));
  std::vector<double> samples;
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
  // Takes at least 21 copies even if they last longer than 200 ms, and at most 2001 if they are
  // quick.
  while (samples.size() < 21 ||
         (std::chrono::steady_clock::now() < until && samples.size() < 2001)) {
    // Changes one source byte per round, so that no two successive copies need be identical. Both
    // octets and destinations must be nonzero, as they are divisors here.
    source[samples.size() % octets] = static_cast<char>(samples.size());
    std::vector<char>& to = destination[samples.size() % destinations];
    const auto t0 = std::chrono::steady_clock::now();
    std::memcpy(to.data(), source.data(), octets);
    // Makes the compiler treat memory as read and written here, so it cannot drop the copy or move
    // it past the second clock reading.
    benchmark::ClobberMemory();
    const auto t1 = std::chrono::steady_clock::now();
    samples.push_back(std::chrono::duration<double>(t1 - t0).count());
  }
  for (const std::vector<char>& d : destination) {
    benchmark::DoNotOptimize(d.data());
  }
  // Only the middle element has to be in its sorted place, so a full sort is not needed: with 21
  // samples that is index 10.
  std::nth_element(samples.begin(), samples.begin() + static_cast<long>(samples.size() / 2),
                   samples.end());
  const double median = samples[samples.size() / 2];
  measured[key] = median;
  return median;
}
