// The periodic execution context at 1000 Hz with an idle component: the
// lateness of each tick against its deadline, the ticks missed and the CPU
// the context uses. Runs in a process of its own, next to a bare thread
// sleeping on the same absolute deadlines (what the operating system gives).
#include <benchmark/benchmark.h>

#include <pthread.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <rtm/DataFlowComponentBase.h>

#include "BenchOptions.h"
#include "BenchSystem.h"
#include "OperationSamples.h"

namespace {

constexpr double kRate = 1000.0;
constexpr long long kPeriodNanos = 1000000;

long long nowNanos(clockid_t clock) {
  timespec t;
  ::clock_gettime(clock, &t);
  return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

long long monotonicNanos() { return nowNanos(CLOCK_MONOTONIC); }

// Records the start of each onExecute while recording is on. Attached to
// the context before it starts and activated then, so its onActivated runs
// in the context's first tick, whose deadline is the origin of all others.
class TickProbe : public RTC::DataFlowComponentBase {
 public:
  TickProbe(RTC::Manager* manager, std::size_t capacity)
      : RTC::DataFlowComponentBase(manager), m_ticks(capacity) {}

  RTC::ReturnCode_t onActivated(RTC::UniqueId) override {
    m_origin = monotonicNanos();
    pthread_getcpuclockid(pthread_self(), &m_cpuClock);
    m_activated.store(true, std::memory_order_release);
    return RTC::RTC_OK;
  }

  RTC::ReturnCode_t onExecute(RTC::UniqueId) override {
    const long long now = monotonicNanos();
    if (m_recording.load(std::memory_order_acquire)) {
      const std::size_t n = m_count.load(std::memory_order_relaxed);
      if (n < m_ticks.size()) {
        m_ticks[n] = now;
        m_count.store(n + 1, std::memory_order_release);
      }
    }
    return RTC::RTC_OK;
  }

  bool activated() const { return m_activated.load(std::memory_order_acquire); }
  long long origin() const { return m_origin; }
  clockid_t cpuClock() const { return m_cpuClock; }
  void record(bool on) { m_recording.store(on, std::memory_order_release); }
  // The recorded tick times; read after recording is off.
  std::vector<long long> ticks() const {
    return std::vector<long long>(
        m_ticks.begin(), m_ticks.begin() + static_cast<std::ptrdiff_t>(
                                               m_count.load(std::memory_order_acquire)));
  }

 private:
  std::vector<long long> m_ticks;
  std::atomic<std::size_t> m_count{0};
  std::atomic<bool> m_recording{false};
  std::atomic<bool> m_activated{false};
  long long m_origin = 0;
  clockid_t m_cpuClock = CLOCK_THREAD_CPUTIME_ID;
};

struct Lateness {
  double medianUs = 0;
  double p99Us = 0;
  double maxUs = 0;
  long ticks = 0;
  long missed = 0;
  // Share of one core the ticking thread used, in percent.
  double cpuPct = 0;
};

// Each tick belongs to the latest deadline origin + k x period at or before
// it; its lateness is its distance from that deadline, and the deadlines
// between the first and the last tick that no tick belongs to are missed.
Lateness lateness(const std::vector<long long>& ticks, long long origin) {
  Lateness result;
  if (ticks.empty()) {
    return result;
  }
  std::vector<double> late;
  late.reserve(ticks.size());
  long long first_slot = -1;
  long long last_slot = -1;
  for (long long t : ticks) {
    const long long slot = (t - origin) / kPeriodNanos;
    late.push_back(static_cast<double>(t - origin - slot * kPeriodNanos) / 1000.0);
    if (first_slot < 0) {
      first_slot = slot;
    }
    last_slot = slot;
  }
  std::sort(late.begin(), late.end());
  result.ticks = static_cast<long>(late.size());
  result.medianUs = quantile(late, 0.5);
  result.p99Us = quantile(late, 0.99);
  result.maxUs = late.back();
  result.missed = static_cast<long>(last_slot - first_slot + 1) - result.ticks;
  return result;
}

void reportLateness(const char* prefix, const Lateness& l) {
  const std::string p(prefix);
  reportFigure((p + "_median_us").c_str(), l.medianUs);
  reportFigure((p + "_p99_us").c_str(), l.p99Us);
  reportFigure((p + "_max_us").c_str(), l.maxUs);
  reportFigure((p + "_ticks").c_str(), static_cast<double>(l.ticks));
  reportFigure((p + "_missed").c_str(), static_cast<double>(l.missed));
  reportFigure((p + "_thread_cpu_pct").c_str(), l.cpuPct);
}

// A thread that sleeps on absolute deadlines at the same rate and does
// nothing else, for the same time.
Lateness bareLoop(double seconds) {
  std::vector<long long> ticks;
  ticks.reserve(static_cast<std::size_t>(seconds * kRate * 1.1) + 16);
  long long origin = 0;
  long long cpu = 0;
  std::thread thread([&] {
    const long long cpu0 = nowNanos(CLOCK_THREAD_CPUTIME_ID);
    origin = monotonicNanos();
    const long long end = origin + static_cast<long long>(seconds * 1e9);
    long long deadline = origin;
    for (;;) {
      deadline += kPeriodNanos;
      const long long now = monotonicNanos();
      if (deadline <= now) {
        deadline += ((now - deadline) / kPeriodNanos + 1) * kPeriodNanos;
      }
      if (deadline > end) {
        cpu = nowNanos(CLOCK_THREAD_CPUTIME_ID) - cpu0;
        return;
      }
      timespec until{static_cast<time_t>(deadline / 1000000000LL),
                     static_cast<long>(deadline % 1000000000LL)};
      while (::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) != 0) {
      }
      ticks.push_back(monotonicNanos());
    }
  });
  thread.join();
  Lateness result = lateness(ticks, origin);
  result.cpuPct = 100.0 * static_cast<double>(cpu) / (seconds * 1e9);
  return result;
}

void waitFor(const std::function<bool()>& done) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!done() && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

void BM_PeriodicContext(benchmark::State& state) {
  ChildFigures figures;
  for (auto _ : state) {
    const std::string error = runChild("periodic", figures);
    if (!error.empty()) {
      state.SkipWithError(error.c_str());
      return;
    }
  }
  for (const auto& f : figures) {
    if (f.first != "max_rss_kib") {
      state.counters[f.first] = f.second;
    }
  }
}
BENCHMARK(BM_PeriodicContext)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int periodicChild() {
  const double seconds = benchOptions().periodicSeconds;
  SilenceComponent quiet;
  BenchSystem system("PeriodicExecutionContext", 8);
  RTC::ExecutionContextBase& context = system.context();
  TickProbe probe(&system.manager(),
                  static_cast<std::size_t>(seconds * kRate * 1.1) + 16);
  // Restarted, so that the probe's activation falls in the first tick.
  context.stop();
  context.add_component(&probe);
  context.activate_component(&probe);
  context.start();
  waitFor([&] { return probe.activated(); });
  context.activate_component(&system.component());
  waitFor([&] {
    return context.get_component_state(&system.component()) == RTC::ACTIVE_STATE;
  });
  if (!probe.activated() ||
      context.get_component_state(&system.component()) != RTC::ACTIVE_STATE) {
    std::fprintf(stderr, "periodic child: the components did not activate\n");
    return 1;
  }
  const long long wall0 = monotonicNanos();
  const long long process0 = nowNanos(CLOCK_PROCESS_CPUTIME_ID);
  const long long thread0 = nowNanos(probe.cpuClock());
  probe.record(true);
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  probe.record(false);
  const long long wall1 = monotonicNanos();
  const long long process1 = nowNanos(CLOCK_PROCESS_CPUTIME_ID);
  const long long thread1 = nowNanos(probe.cpuClock());
  const double wall = static_cast<double>(wall1 - wall0);

  Lateness ec = lateness(probe.ticks(), probe.origin());
  ec.cpuPct = 100.0 * static_cast<double>(thread1 - thread0) / wall;
  context.deactivate_component(&probe);
  context.remove_component(&probe);
  reportLateness("ec", ec);
  reportFigure("ec_ticks_per_s", static_cast<double>(ec.ticks) / (wall / 1e9));
  reportFigure("process_cpu_pct", 100.0 * static_cast<double>(process1 - process0) / wall);
  reportLateness("bare", bareLoop(seconds));
  return 0;
}
