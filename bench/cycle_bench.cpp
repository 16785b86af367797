// The cost of one control cycle: with nothing to do, and with a request.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <string>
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

// One memcpy of an image between two of a chain's buffers.
struct ImageCopy {
  std::size_t from;
  std::size_t to;
};

// The copies of a request as bare memcpy calls: the input set (buffers 0 to
// 2) into the stored set (3 to 5), its images into the two output pairs (6
// to 9: stored 1 and 0, then stored 1 and 2), the pairs into the
// connections (10 to 13).
// clang-format off
constexpr ImageCopy kRequestCopies[] = {
    // from  to
    {0, 3}, {1, 4}, {2, 5},
    {4, 6}, {3, 7}, {4, 8}, {5, 9},
    {6, 10}, {7, 11}, {8, 12}, {9, 13},
};
// The copies of a write: the sender's set into the connection.
constexpr ImageCopy kWriteCopies[] = {
    // from  to
    {0, 3}, {1, 4}, {2, 5},
};
// clang-format on
static_assert(sizeof(kRequestCopies) / sizeof(kRequestCopies[0]) == 11,
              "3 images in, 4 out to the variables, 4 into the connections");
static_assert(sizeof(kWriteCopies) / sizeof(kWriteCopies[0]) == 3, "one set");

// A chain of image copies between buffers of its own: the floor of what a
// request or a write copies. Sampled in a loop of its own right after the
// requests, as many times, so that its buffers are as warm as theirs.
class CopyChain {
 public:
  template <std::size_t N>
  CopyChain(const ImageCopy (&copies)[N], std::size_t image_octets, std::size_t capacity)
      : m_copies(copies), m_count(N), m_samples(capacity) {
    std::size_t buffers = 0;
    for (const ImageCopy& c : copies) {
      buffers = std::max(buffers, std::max(c.from, c.to) + 1);
    }
    m_buffers.assign(buffers, std::vector<char>(image_octets, 1));
  }

  void sample() {
    ++m_buffers[0][m_round++ % m_buffers[0].size()];
    m_samples.start();
    for (std::size_t i = 0; i < m_count; ++i) {
      std::vector<char>& to = m_buffers[m_copies[i].to];
      std::memcpy(to.data(), m_buffers[m_copies[i].from].data(), to.size());
    }
    benchmark::ClobberMemory();
    m_samples.stop();
  }

  double medianSeconds() const { return m_samples.medianSeconds(); }
  void report(benchmark::State& state, const std::string& prefix) const {
    m_samples.report(state, prefix);
  }

 private:
  const ImageCopy* m_copies;
  std::size_t m_count;
  std::vector<std::vector<char> > m_buffers;
  OperationSamples m_samples;
  std::size_t m_round = 0;
};

// One request: the cycle that reads a set from the camera input, validates
// and stores it and writes both pairs to the receivers. Writing the set on
// the input and the two polls that complete the request are not timed; the
// source's write() of the set is sampled on its own (the write_ counters).
// copies_ratio compares the median request with the median of its copies
// made by memcpy alone (copies_single_ratio: with one memcpy of as many
// octets), and write_copy_ratio the write with that of the set's;
// floor_ratio compares it with one memcpy of the octets it moves (set in,
// pairs out).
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
  CopyChain copies(kRequestCopies, imageOctets(width, height), iterations);
  CopyChain setCopies(kWriteCopies, imageOctets(width, height), iterations);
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
  for (std::size_t i = 0; i < static_cast<std::size_t>(state.iterations()); ++i) {
    copies.sample();
    setCopies.sample();
  }
  const double floor = memcpySeconds(octets);
  const double copied = copies.medianSeconds();
  const double median = ticks.medianSeconds();
  ticks.report(state, "");
  writes.report(state, "write_");
  copies.report(state, "copies_");
  state.counters["write_copy_floor_us"] = setCopies.medianSeconds() * 1e6;
  state.counters["write_copy_ratio"] = writes.medianSeconds() / setCopies.medianSeconds();
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(octets));
  state.counters["octets"] = static_cast<double>(octets);
  state.counters["floor_us"] = floor * 1e6;
  state.counters["copies_floor_us"] = copied * 1e6;
  const double single = memcpySeconds(
      sizeof(kRequestCopies) / sizeof(kRequestCopies[0]) * imageOctets(width, height));
  state.counters["copies_single_us"] = single * 1e6;
  state.counters["copies_single_ratio"] = median / single;
  state.counters["floor_ratio"] = median / floor;
  state.counters["copies_ratio"] = median / copied;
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
