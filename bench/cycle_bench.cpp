// The cost of one control cycle: with nothing to do, and with a request.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "BenchOptions.h"
#include "BenchSystem.h"
#include "Cycles.h"
#include "OperationSamples.h"

namespace {

// Images per output and outputs per request.
constexpr std::size_t kOutputImages = 4;

std::size_t imageOctets(long width, long height) {
  return static_cast<std::size_t>(width * height * 3);
}

// Octets of a request of width x height: the input set in, two pairs out.
std::size_t requestOctets(long width, long height) {
  return 3 * imageOctets(width, height) + kOutputImages * imageOctets(width, height);
}

// Octets a request copies: the input set into the stored set, the pairs
// into the output variables and from there into the connections. Reading
// the input takes the set's buffers over from its connection, no copy.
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

// Requests made before the timed ones, so that every connection and the
// component's own sets have carried a set of the size once.
constexpr int kWarmUpRequests = 3;

// Sends set and runs the request to its end: the cycle that reads and sends
// it, the receivers drained, the two polls that complete it. Returns false
// unless both receivers got a pair.
bool runRequest(BenchSystem& system, RTC::MultiCameraImages& set) {
  system.sendSet(ImageInput::kCamera, set);
  system.tick();
  if (system.drainOutputs() != 2) {
    return false;
  }
  system.tick();
  system.tick();
  return true;
}

// One request: the cycle that reads a set from the camera input, validates
// and stores it and writes both pairs to the receivers. Writing the set on
// the input and the two polls that complete the request are not timed; the
// source's write() of the set is sampled on its own (the write_ counters).
// floor_ratio compares the median request with one memcpy of the octets
// moved (set in, pairs out), copies_ratio with one memcpy of the octets the
// request copies.
void BM_RequestPath(benchmark::State& state) {
  const long width = state.range(0);
  const long height = state.range(1);
  SilenceComponent quiet;
  BenchSystem& system = BenchSystem::triggered();
  system.bindProvider(system.localProvider(BenchProvider::Script::kCompleting));
  RTC::MultiCameraImages set = makeImageSet(static_cast<unsigned>(width),
                                            static_cast<unsigned>(height));
  const std::size_t octets = requestOctets(width, height);
  system.drainOutputs();
  for (int i = 0; i < kWarmUpRequests; ++i) {
    if (!runRequest(system, set)) {
      state.SkipWithError("the request did not reach both receivers");
      return;
    }
  }
  const std::size_t iterations = static_cast<std::size_t>(state.max_iterations);
  OperationSamples ticks(iterations);
  OperationSamples writes(iterations);
  for (auto _ : state) {
    writes.start();
    system.sendSet(ImageInput::kCamera, set);
    writes.stop();
    ticks.start();
    system.tick();
    state.SetIterationTime(ticks.stop());
    if (system.drainOutputs() != 2) {
      state.SkipWithError("the request did not reach both receivers");
      break;
    }
    system.tick();
    system.tick();
  }
  if (state.iterations() == 0) {
    return;
  }
  const double floor = memcpySeconds(octets);
  const double copies = memcpySeconds(copiedOctets(width, height));
  const double median = ticks.medianSeconds();
  ticks.report(state, "");
  writes.report(state, "write_");
  state.counters["write_copy_ratio"] =
      writes.medianSeconds() / memcpySeconds(3 * imageOctets(width, height));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(octets));
  state.counters["octets"] = static_cast<double>(octets);
  state.counters["floor_us"] = floor * 1e6;
  state.counters["copies_floor_us"] = copies * 1e6;
  state.counters["floor_ratio"] = median / floor;
  state.counters["copies_ratio"] = median / copies;
  state.counters["ns_per_pixel"] = median * 1e9 / static_cast<double>(width * height);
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
