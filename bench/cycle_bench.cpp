// The cost of one control cycle: with nothing to do, and with a request.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <map>
#include <vector>

#include "BenchOptions.h"
#include "BenchSystem.h"
#include "Cycles.h"

namespace {

using Clock = std::chrono::steady_clock;

// Images per output and outputs per request.
constexpr std::size_t kOutputImages = 4;

// Returns the seconds a plain memcpy of octets takes between two buffers of
// that size that have been touched before: the median of repeated copies,
// measured once per size in this run.
double memcpyFloorSeconds(std::size_t octets) {
  static std::map<std::size_t, double> measured;
  auto found = measured.find(octets);
  if (found != measured.end()) {
    return found->second;
  }
  std::vector<char> source(octets, 1);
  std::vector<char> destination(octets, 2);
  std::vector<double> samples;
  const auto until = Clock::now() + std::chrono::milliseconds(200);
  while (samples.size() < 21 || (Clock::now() < until && samples.size() < 2001)) {
    source[samples.size() % octets] = static_cast<char>(samples.size());
    const auto t0 = Clock::now();
    std::memcpy(destination.data(), source.data(), octets);
    benchmark::ClobberMemory();
    const auto t1 = Clock::now();
    samples.push_back(std::chrono::duration<double>(t1 - t0).count());
  }
  benchmark::DoNotOptimize(destination.data());
  std::nth_element(samples.begin(), samples.begin() + samples.size() / 2,
                   samples.end());
  const double median = samples[samples.size() / 2];
  measured[octets] = median;
  return median;
}

std::size_t imageOctets(long width, long height) {
  return static_cast<std::size_t>(width * height * 3);
}

// Octets of a request of width x height: the input set in, two pairs out.
std::size_t requestOctets(long width, long height) {
  return 3 * imageOctets(width, height) + kOutputImages * imageOctets(width, height);
}

// Octets a request copies: the input set into the stored set, the pairs
// into the output variables and from there into the connections. Reading
// the input moves the set out of its connection without a copy.
std::size_t copiedOctets(long width, long height) {
  return 3 * imageOctets(width, height) + 2 * kOutputImages * imageOctets(width, height);
}

// One cycle with no command and no new set, creation enabled and idle.
void BM_IdleCycle_Idle(benchmark::State& state) {
  SilenceComponent quiet;
  BenchSystem& system = BenchSystem::triggered();
  system.bindProvider(CORBA::Object::_nil());
  for (auto _ : state) {
    system.tick();
  }
}
BENCHMARK(BM_IdleCycle_Idle);

// One cycle with no command and no new set while waiting, the consumer nil:
// the status query finds no reference and the wait count goes down.
void BM_IdleCycle_WaitingNilConsumer(benchmark::State& state) {
  SilenceComponent quiet;
  BenchSystem& system = BenchSystem::triggered();
  system.bindProvider(CORBA::Object::_nil());
  pollWhileWaiting(state, system);
}
BENCHMARK(BM_IdleCycle_WaitingNilConsumer);

// One request: the cycle that reads a set from the camera input, validates
// and stores it and writes both pairs to the receivers. Writing the set on
// the input and the two polls that complete the request are not timed.
// floor_ratio compares with one memcpy of the octets moved (set in, pairs
// out), copies_ratio with one memcpy of the octets the request copies.
void BM_RequestPath(benchmark::State& state) {
  const long width = state.range(0);
  const long height = state.range(1);
  SilenceComponent quiet;
  BenchSystem& system = BenchSystem::triggered();
  system.bindProvider(system.localProvider(BenchProvider::Script::kCompleting));
  RTC::MultiCameraImages set = makeImageSet(static_cast<unsigned>(width),
                                            static_cast<unsigned>(height));
  const std::size_t octets = requestOctets(width, height);
  double timed = 0;
  for (auto _ : state) {
    system.drainOutputs();
    system.sendSet(ImageInput::kCamera, set);
    const auto t0 = Clock::now();
    system.tick();
    const auto t1 = Clock::now();
    if (system.drainOutputs() != 2) {
      state.SkipWithError("the request did not reach both receivers");
      break;
    }
    system.tick();
    system.tick();
    const double seconds = std::chrono::duration<double>(t1 - t0).count();
    state.SetIterationTime(seconds);
    timed += seconds;
  }
  if (state.iterations() == 0) {
    return;
  }
  const double floor = memcpyFloorSeconds(octets);
  const double copies = memcpyFloorSeconds(copiedOctets(width, height));
  const double per_request = timed / static_cast<double>(state.iterations());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(octets));
  state.counters["octets"] = static_cast<double>(octets);
  state.counters["floor_us"] = floor * 1e6;
  state.counters["floor_ratio"] = per_request / floor;
  state.counters["copies_ratio"] = per_request / copies;
  state.counters["ns_per_pixel"] =
      per_request * 1e9 / static_cast<double>(width * height);
}
BENCHMARK(BM_RequestPath)
    ->Args({160, 120})
    ->Args({320, 240})
    ->Args({640, 480})
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

// The copy floor of a request: one memcpy of the octets a request moves.
void BM_MemcpyFloor(benchmark::State& state) {
  const std::size_t octets = requestOctets(state.range(0), state.range(1));
  std::vector<char> source(octets, 1);
  std::vector<char> destination(octets, 2);
  for (auto _ : state) {
    std::memcpy(destination.data(), source.data(), octets);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(octets));
  state.counters["octets"] = static_cast<double>(octets);
}
BENCHMARK(BM_MemcpyFloor)
    ->Args({160, 120})
    ->Args({320, 240})
    ->Args({640, 480})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
