// The kinds of execution context: the triggered ones, the periodic one with
// its thread, and the table that makes a context from its
// exec_cxt.periodic.type name.
#include <rtm/ExecutionContextBase.h>
#include <rtm/ExtTrigExecutionContext.h>
#include <rtm/PeriodicExecutionContext.h>

#include <time.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstddef>
#include <memory>
#include <string>
#include <thread>

#include "Contexts.h"

namespace RTC {
namespace {

// The exec_cxt.periodic.type names of the kinds of context.
constexpr const char kPeriodicKind[] = "PeriodicExecutionContext";
constexpr const char kSynchExtTriggerKind[] = "SynchExtTriggerEC";
constexpr const char kExtTrigKind[] = "ExtTrigExecutionContext";

}  // namespace

SynchExtTriggerEC::SynchExtTriggerEC(double rate)
    : ExecutionContextBase(kSynchExtTriggerKind, rate) {}

SynchExtTriggerEC::SynchExtTriggerEC(const std::string& kind, double rate)
    : ExecutionContextBase(kind, rate) {}

// Runs the tick on the caller's thread and returns when it is over; runTick() does nothing unless
// the context has been started.
void SynchExtTriggerEC::tick() { runTick(); }

ExtTrigExecutionContext::ExtTrigExecutionContext(double rate)
    : SynchExtTriggerEC(kExtTrigKind, rate) {}

struct PeriodicExecutionContext::Thread {
  std::thread thread;
  // Atomic because stopTicking() sets it while the thread polls it, both in its loop and in
  // sleepUntil().
  std::atomic<bool> stop{false};
};

PeriodicExecutionContext::PeriodicExecutionContext(double rate)
    : ExecutionContextBase(kPeriodicKind, rate), m_thread(new Thread) {}

// The thread uses this object, and destroying a std::thread that is still joinable calls
// std::terminate.
PeriodicExecutionContext::~PeriodicExecutionContext() { stopTicking(); }

namespace {

constexpr long kNanosPerSecond = 1000000000L;
// The longest single sleep, so that stop() is noticed soon at low rates.
constexpr long kMaxSleepNanos = 20000000L;

long long toNanos(const timespec& t) {
  return static_cast<long long>(t.tv_sec) * kNanosPerSecond + t.tv_nsec;
}

// The inverse of toNanos() for n of zero or more: 1500000000 gives 1 s and 500000000 ns.
timespec fromNanos(long long n) {
  timespec t;
  t.tv_sec = static_cast<time_t>(n / kNanosPerSecond);
  t.tv_nsec = static_cast<long>(n % kNanosPerSecond);
  return t;
}

long long monotonicNow() {
  timespec now;
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return toNanos(now);
}

// Sleeps until the absolute monotonic time deadline, or until stop is set.
void sleepUntil(long long deadline, const std::atomic<bool>& stop) {
  while (!stop.load(std::memory_order_relaxed)) {
    long long now = monotonicNow();
    if (now >= deadline) {
      return;
    }
    // With 50 ms to go this makes sleeps of about 20, 20 and 10 ms, and stop is checked before
    // each.
    timespec until = fromNanos(std::min(deadline, now + kMaxSleepNanos));
    // The wake time is absolute, so a sleep cut short by a signal is taken up again without
    // becoming longer.
    while (::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
    }
  }
}

}  // namespace

void PeriodicExecutionContext::startTicking() {
  if (m_thread->thread.joinable()) {
    return;
  }
  // Cleared before the thread exists; otherwise a restart would find the flag left by the last
  // stopTicking() and end at once.
  m_thread->stop = false;
  m_thread->thread = std::thread([this] {
    // The first tick runs at once. Later deadlines are counted on from this time, not from the end
    // of a tick, so the time a tick takes does not shift them.
    long long deadline = monotonicNow();
    while (!m_thread->stop.load(std::memory_order_relaxed)) {
      runTick();
      // Read anew after each tick, so set_rate() takes effect with the next period; 1000 Hz gives
      // 1000000 ns.
      long long period = static_cast<long long>(std::llround(1e9 / get_rate()));
      if (period < 1) {
        period = 1;
      }
      deadline += period;
      long long now = monotonicNow();
      // With a period of 10 ms, a deadline of 50 and now at 73, 23 / 10 + 1 = 3 periods are added,
      // which gives 80. A deadline equal to now moves on by one period.
      if (deadline <= now) {
        // Overrun: the next deadline still ahead, without catching up.
        deadline += ((now - deadline) / period + 1) * period;
      }
      sleepUntil(deadline, m_thread->stop);
    }
  });
}

void PeriodicExecutionContext::stopTicking() {
  if (!m_thread->thread.joinable()) {
    return;
  }
  m_thread->stop = true;
  // A thread cannot join itself, so a stop from inside its own tick detaches it instead.
  if (m_thread->thread.get_id() == std::this_thread::get_id()) {
    m_thread->thread.detach();
    return;
  }
  m_thread->thread.join();
}

namespace {

// Gives each kind a maker of the same signature, so that the table can hold a plain function
// pointer.
template <class Kind>
std::unique_ptr<ExecutionContextBase> make(double rate) {
  return std::unique_ptr<ExecutionContextBase>(new Kind(rate));
}

struct ContextKind {
  const char* name;
  std::unique_ptr<ExecutionContextBase> (*make)(double rate);
};

// clang-format off
// exec_cxt.periodic.type       makes
constexpr ContextKind kContextKinds[] = {
    {kPeriodicKind,              &make<PeriodicExecutionContext>},
    {kSynchExtTriggerKind,       &make<SynchExtTriggerEC>},
    {kExtTrigKind,               &make<ExtTrigExecutionContext>},
};
// clang-format on
static_assert(sizeof(kContextKinds) / sizeof(kContextKinds[0]) == 3, "three kinds of context");

}  // namespace

namespace detail {

std::unique_ptr<ExecutionContextBase> createExecutionContext(const std::string& kind,
                                                             double rate) {
  for (const ContextKind& k : kContextKinds) {
    if (kind == k.name) {
      return k.make(rate);
    }
  }
  return nullptr;
}

std::string contextKindNames() {
  constexpr std::size_t kLast = sizeof(kContextKinds) / sizeof(kContextKinds[0]) - 1;
  std::string names;
  for (std::size_t i = 0; i <= kLast; ++i) {
    // Gives "PeriodicExecutionContext, SynchExtTriggerEC or ExtTrigExecutionContext".
    names += i == 0 ? "" : i == kLast ? " or " : ", ";
    names += kContextKinds[i].name;
  }
  return names;
}

}  // namespace detail
}  // namespace RTC
