/*
 * Drives the creation machine through repeated requests and times only the polls of interest. Both
 * loops start each request with startRequest() and stop with an error if it was not sent, because
 * later ticks would then measure idle cycles.
 */
#include "Cycles.h"

#include <chrono>

namespace {

// Polls of one wait before the time-out, which falls in the last of them.
constexpr int kWaitPolls = 30;

}  // namespace

void pollWhileWaiting(benchmark::State& state, BenchSystem& system) {
  RTC::MultiCameraImages set = makeImageSet(1, 1);
  int left = 0;
  bool waiting = false;
  for (auto _ : state) {
    if (left == 0) {
      state.PauseTiming();
      // The previous wait has had its 29 timed polls; this untimed 30th times it out, so the
      // machine is idle for the next request.
      if (waiting) {
        system.tick();
      }
      waiting = system.startRequest(set);
      state.ResumeTiming();
      if (!waiting) {
        state.SkipWithError("the request was not sent");
        break;
      }
      left = kWaitPolls - 1;
    }
    system.tick();
    --left;
  }
  if (waiting) {
    // Runs the polls the current wait still lacks, plus the one that times out: after 10 timed
    // polls left is 19, and 20 more ticks make 30.
    for (int i = 0; i <= left; ++i) {
      system.tick();
    }
  }
}

void completeRequests(benchmark::State& state, BenchSystem& system) {
  using Clock = std::chrono::steady_clock;
  RTC::MultiCameraImages set = makeImageSet(1, 1);
  for (auto _ : state) {
    if (!system.startRequest(set)) {
      state.SkipWithError("the request was not sent; the machine was not idle");
      break;
    }
    system.tick();
    const auto t0 = Clock::now();
    system.tick();
    const auto t1 = Clock::now();
    state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
  }
}
