// Peak resident memory, each run in a fresh process: image inputs flooded
// faster than the component reads them, and a long series of requests.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>

#include "BenchOptions.h"
#include "BenchSystem.h"

namespace {

constexpr unsigned kWidth = 640;
constexpr unsigned kHeight = 480;
constexpr std::size_t kBufferLength = 8;
// Sets written on each image input per cycle in the flood.
constexpr int kFloodSetsPerCycle = 4;

// Returns a field of /proc/self/status in KiB ("VmRSS", "VmHWM").
double statusKib(const char* field) {
  std::ifstream status("/proc/self/status");
  const std::string key = std::string(field) + ":";
  std::string name;
  while (status >> name) {
    if (name == key) {
      double kib = 0;
      status >> kib;
      return kib;
    }
    std::getline(status, name);
  }
  return 0;
}

// Runs one request to its completion: send, then the two polls.
bool completeRequest(BenchSystem& system, RTC::MultiCameraImages& set) {
  if (!system.startRequest(set)) {
    return false;
  }
  system.tick();
  system.tick();
  return true;
}

void reportChild(benchmark::State& state, const char* name) {
  ChildFigures figures;
  for (auto _ : state) {
    const std::string error = runChild(name, figures);
    if (!error.empty()) {
      state.SkipWithError(error.c_str());
      return;
    }
  }
  for (const auto& f : figures) {
    state.counters[f.first] = f.second;
  }
}

void BM_MemoryFlood(benchmark::State& state) { reportChild(state, "flood"); }
BENCHMARK(BM_MemoryFlood)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MemoryRequests(benchmark::State& state) { reportChild(state, "requests"); }
BENCHMARK(BM_MemoryRequests)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

// Camera mode, creation enabled, the provider completing each request on its
// second poll: every cycle writes kFloodSetsPerCycle sets on each of the
// three image inputs, while the component reads one camera set per request
// (one per three cycles) and no capture or cloud set at all.
int floodChild() {
  SilenceComponent quiet;
  BenchSystem system("SynchExtTriggerEC", kBufferLength);
  system.bindProvider(system.localProvider(BenchProvider::Script::kCompleting));
  RTC::MultiCameraImages set = makeImageSet(kWidth, kHeight);
  if (!completeRequest(system, set)) {
    return 1;
  }
  const double baseline = statusKib("VmRSS");
  for (long round = 0; round < benchOptions().floodRounds; ++round) {
    for (int i = 0; i < kFloodSetsPerCycle; ++i) {
      system.sendSet(ImageInput::kCamera, set);
      system.sendSet(ImageInput::kCapture, set);
      system.sendSet(ImageInput::kCloud, set);
    }
    system.tick();
    system.drainOutputs();
  }
  const double set_kib = static_cast<double>(setOctets(set)) / 1024.0;
  reportFigure("set_kib", set_kib);
  reportFigure("baseline_rss_kib", baseline);
  reportFigure("peak_rss_kib", statusKib("VmHWM"));
  reportFigure("peak_over_baseline_kib", statusKib("VmHWM") - baseline);
  reportFigure("bound_kib", 3.0 * kBufferLength * set_kib);
  reportFigure("sets_written", 3.0 * kFloodSetsPerCycle *
                                   static_cast<double>(benchOptions().floodRounds));
  return 0;
}

// Requests in a row, each completed; the resident memory after 1 %, 10 %,
// 50 % and all of them.
int requestsChild() {
  SilenceComponent quiet;
  BenchSystem system("SynchExtTriggerEC", kBufferLength);
  system.bindProvider(system.localProvider(BenchProvider::Script::kCompleting));
  RTC::MultiCameraImages set = makeImageSet(kWidth, kHeight);
  const long requests = benchOptions().requests;
  struct Checkpoint {
    long percent;
    double rssKib;
  };
  Checkpoint checkpoints[] = {{1, 0}, {10, 0}, {50, 0}, {100, 0}};
  std::size_t next = 0;
  for (long i = 1; i <= requests; ++i) {
    if (!completeRequest(system, set)) {
      std::fprintf(stderr, "requests child: request %ld was not sent\n", i);
      return 1;
    }
    while (next < sizeof checkpoints / sizeof checkpoints[0] &&
           i >= std::max(1L, requests * checkpoints[next].percent / 100)) {
      checkpoints[next++].rssKib = statusKib("VmRSS");
    }
  }
  reportFigure("requests", static_cast<double>(requests));
  for (const Checkpoint& c : checkpoints) {
    reportFigure(("rss_" + std::to_string(c.percent) + "pct_kib").c_str(), c.rssKib);
  }
  reportFigure("growth_10_to_100pct_kib", checkpoints[3].rssKib - checkpoints[1].rssKib);
  reportFigure("peak_rss_kib", statusKib("VmHWM"));
  return 0;
}
