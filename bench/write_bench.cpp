// write() of a set into a connection whose reader has stopped reading: the
// buffer is full, so each write overwrites the storage of its oldest value.
// (The write into a connection whose reader keeps up is sampled by
// BM_RequestPath, as the source's write() of each set.)
#include <benchmark/benchmark.h>

#include <string>

#include <rtm/InPort.h>
#include <rtm/OutPort.h>

#include "BenchSystem.h"
#include "OperationSamples.h"

namespace {

constexpr std::size_t kBufferLength = 8;

void BM_WriteFullBuffer(benchmark::State& state) {
  RTC::MultiCameraImages sent = makeImageSet(static_cast<unsigned>(state.range(0)),
                                             static_cast<unsigned>(state.range(1)));
  RTC::MultiCameraImages unread;
  RTC::OutPort<RTC::MultiCameraImages> out("BenchFullOut", sent);
  RTC::InPort<RTC::MultiCameraImages> in("BenchFullIn", unread);
  coil::Properties props;
  props.setProperty("buffer.length", std::to_string(kBufferLength));
  if (!RTC::connectPorts(out, in, props)) {
    state.SkipWithError("cannot connect the ports");
    return;
  }
  // Fills the buffer and then overwrites each of its values once.
  for (std::size_t i = 0; i < 2 * kBufferLength; ++i) {
    out.write();
  }
  OperationSamples writes(static_cast<std::size_t>(state.max_iterations));
  for (auto _ : state) {
    writes.start();
    out.write();
    state.SetIterationTime(writes.stop());
  }
  writes.report(state, "");
  state.counters["octets"] = static_cast<double>(setOctets(sent));
  // The buffer's storage in turn, as a memcpy into as many buffers does.
  const double floor = memcpySeconds(setOctets(sent), kBufferLength);
  state.counters["copy_floor_us"] = floor * 1e6;
  state.counters["copy_ratio"] = writes.medianSeconds() / floor;
}
BENCHMARK(BM_WriteFullBuffer)->Args({640, 480})->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
