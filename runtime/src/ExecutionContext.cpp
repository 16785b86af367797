#include <rtm/ExecutionContextBase.h>
#include <rtm/ExtTrigExecutionContext.h>
#include <rtm/PeriodicExecutionContext.h>

#include <cxxabi.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstddef>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <typeinfo>
#include <vector>

#include <omniORB4/CORBA.h>

#include <rtm/PortBase.h>
#include <rtm/RTObject.h>

#include "Internal.h"
#include "Log.h"

namespace RTC {
namespace {

// The exec_cxt.periodic.type names of the kinds of context.
constexpr const char kPeriodicKind[] = "PeriodicExecutionContext";
constexpr const char kSynchExtTriggerKind[] = "SynchExtTriggerEC";
constexpr const char kExtTrigKind[] = "ExtTrigExecutionContext";

// The context whose tick the current thread is running, if any.
thread_local const ExecutionContextBase* t_ticking = nullptr;

// The shortest time a periodic context waits for a requested deactivation or
// reset to be carried out.
constexpr std::chrono::milliseconds kTransitionWait(1000);

// Returns how long to wait for a transition at rate: a second, or two periods
// when they are longer.
std::chrono::steady_clock::duration transitionWait(double rate) {
  return std::max<std::chrono::steady_clock::duration>(
      kTransitionWait, std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                           std::chrono::duration<double>(2.0 / rate)));
}

typedef ReturnCode_t (RTObject_impl::*Callback)(UniqueId);

const char* completionName(CORBA::CompletionStatus status) {
  switch (status) {
    case CORBA::COMPLETED_YES:
      return "YES";
    case CORBA::COMPLETED_NO:
      return "NO";
    case CORBA::COMPLETED_MAYBE:
      return "MAYBE";
  }
  return "?";
}

// The type of a C++ exception as its source names it.
std::string typeName(const std::type_info& type) {
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> name(
      abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
  return status == 0 && name ? name.get() : type.name();
}

// Calls one callback; an exception counts as RTC_ERROR and is logged. A
// failure (an error code or an exception) is described in failure when given:
// "returned RTC_ERROR", "raised CORBA::TRANSIENT (minor 0x41540002
// TRANSIENT_ConnectFailed, completed NO)", "threw std::runtime_error (what)".
ReturnCode_t invoke(RTObject_impl* comp, Callback callback, UniqueId id, const char* what,
                    std::string* failure = nullptr) {
  std::string text;
  ReturnCode_t rc = RTC_ERROR;
  bool threw = true;
  try {
    rc = (comp->*callback)(id);
    if (rc == RTC_OK) {
      return rc;
    }
    threw = false;
    text = std::string("returned ") + toString(rc);
  } catch (const CORBA::SystemException& e) {
    std::ostringstream out;
    out << "raised CORBA::" << e._name() << " (minor 0x" << std::hex << e.minor() << std::dec;
    if (const char* minor = e.NP_minorString()) {
      out << " " << minor;
    }
    out << ", completed " << completionName(e.completed()) << ")";
    text = out.str();
  } catch (const CORBA::Exception& e) {
    text = std::string("raised ") + e._rep_id();
  } catch (const std::exception& e) {
    text = "threw " + typeName(typeid(e)) + " (" + e.what() + ")";
  } catch (...) {
    text = "threw an exception of unknown type";
  }
  if (threw) {
    detail::log(detail::LogLevel::Error,
                std::string(comp->getInstanceName()) + ": " + what + " " + text);
  }
  if (failure != nullptr) {
    *failure = text;
  }
  return rc;
}

// The one line on standard error when comp enters ERROR: it stays there,
// doing nothing but onError, until its context resets it.
void reportError(RTObject_impl* comp, const char* callback, const std::string& failure) {
  std::cerr << comp->getInstanceName() << ": " << callback << " " << failure
            << "; the component is in ERROR until it is reset" << std::endl;
}

// Calls activateInterfaces (or deactivateInterfaces) of every port of comp;
// an exception is logged and the next port goes on.
void switchInterfaces(RTObject_impl* comp, bool on) {
  for (PortBase* port : comp->getPorts()) {
    std::string failure;
    try {
      if (on) {
        port->activateInterfaces();
      } else {
        port->deactivateInterfaces();
      }
    } catch (const CORBA::Exception& e) {
      failure = e._name();
    } catch (const std::exception& e) {
      failure = e.what();
    } catch (...) {
      failure = "unknown exception";
    }
    if (!failure.empty()) {
      detail::log(detail::LogLevel::Error,
                  std::string(comp->getInstanceName()) + "." + port->getName() +
                      (on ? ": activateInterfaces: " : ": deactivateInterfaces: ") + failure);
    }
  }
}

void activateInterfaces(RTObject_impl* comp) { switchInterfaces(comp, true); }

void deactivateInterfaces(RTObject_impl* comp) { switchInterfaces(comp, false); }

}  // namespace

namespace detail {

bool onContextThread() { return t_ticking != nullptr; }

bool validRate(double hz) { return hz >= kMinRate && hz <= kMaxRate; }

}  // namespace detail

struct ExecutionContextBase::Impl {
  // One attached component. state is what has been carried out; next what
  // was requested (equal when nothing is pending).
  struct Entry {
    RTObject_impl* comp;
    UniqueId id;
    LifeCycleState state;
    LifeCycleState next;
    bool removed;
  };

  std::string kind;
  mutable std::mutex mutex;  // guards everything below but tickMutex
  std::condition_variable carriedOut;
  std::vector<std::shared_ptr<Entry> > entries;
  double rate;
  bool running = false;
  bool halted = false;
  ExecutionContextService_var objref;
  // Held through each tick, so that a component removed by another thread is
  // no longer in use when remove_component returns.
  std::mutex tickMutex;
  // The entries the running tick goes through, kept (empty) between ticks so
  // that a tick allocates nothing. Guarded by tickMutex.
  std::vector<std::shared_ptr<Entry> > ticking;

  std::shared_ptr<Entry> find(RTObject_impl* comp) const {
    for (const auto& e : entries) {
      if (e->comp == comp) {
        return e;
      }
    }
    return nullptr;
  }
};

ExecutionContextBase::ExecutionContextBase(const std::string& kind, double rate)
    : m_impl(new Impl) {
  m_impl->kind = kind;
  m_impl->rate = detail::validRate(rate) ? rate : 1000.0;
}

ExecutionContextBase::~ExecutionContextBase() {
  std::vector<std::shared_ptr<Impl::Entry> > entries;
  {
    std::lock_guard<std::mutex> lock(m_impl->mutex);
    entries.swap(m_impl->entries);
  }
  for (const auto& e : entries) {
    e->comp->detachedFrom(this);
  }
}

ReturnCode_t ExecutionContextBase::activate_component(RTObject_impl* comp) {
  std::lock_guard<std::mutex> lock(m_impl->mutex);
  std::shared_ptr<Impl::Entry> e = m_impl->find(comp);
  if (!e) {
    return BAD_PARAMETER;
  }
  if (e->state != INACTIVE_STATE) {
    return PRECONDITION_NOT_MET;
  }
  e->next = ACTIVE_STATE;
  return RTC_OK;
}

ReturnCode_t ExecutionContextBase::deactivate_component(RTObject_impl* comp) {
  return requestAndWait(comp, ACTIVE_STATE, transitionWait(get_rate()), false);
}

ReturnCode_t ExecutionContextBase::reset_component(RTObject_impl* comp) {
  return requestAndWait(comp, ERROR_STATE, transitionWait(get_rate()), false);
}

ReturnCode_t ExecutionContextBase::deactivate_component(RTObject_impl* comp,
                                                        std::chrono::milliseconds wait) {
  return requestAndWait(comp, ACTIVE_STATE, wait, true);
}

ReturnCode_t ExecutionContextBase::reset_component(RTObject_impl* comp,
                                                   std::chrono::milliseconds wait) {
  return requestAndWait(comp, ERROR_STATE, wait, true);
}

ReturnCode_t ExecutionContextBase::requestAndWait(RTObject_impl* comp, LifeCycleState from,
                                                  std::chrono::steady_clock::duration wait,
                                                  bool waitTriggered) {
  std::unique_lock<std::mutex> lock(m_impl->mutex);
  std::shared_ptr<Impl::Entry> e = m_impl->find(comp);
  if (!e) {
    return BAD_PARAMETER;
  }
  if (e->state != from) {
    return PRECONDITION_NOT_MET;
  }
  // A pending fault goes ahead of a deactivation: it leaves ACTIVE through
  // onDeactivated too.
  if (from == ERROR_STATE || e->next != ERROR_STATE) {
    e->next = INACTIVE_STATE;
  }
  if (!(ownsThread() || waitTriggered) || !m_impl->running || m_impl->halted ||
      t_ticking == this) {
    return RTC_OK;
  }
  bool done = m_impl->carriedOut.wait_for(lock, wait, [&] {
    return e->removed || m_impl->halted || !m_impl->running ||
           (from == ACTIVE_STATE ? e->state != ACTIVE_STATE : e->next == e->state);
  });
  return done ? RTC_OK : RTC_ERROR;
}

LifeCycleState ExecutionContextBase::get_component_state(RTObject_impl* comp) {
  std::lock_guard<std::mutex> lock(m_impl->mutex);
  std::shared_ptr<Impl::Entry> e = m_impl->find(comp);
  return e ? e->state : CREATED_STATE;
}

ReturnCode_t ExecutionContextBase::add_component(RTObject_impl* comp) {
  if (comp == nullptr) {
    return BAD_PARAMETER;
  }
  std::lock_guard<std::mutex> lock(m_impl->mutex);
  if (m_impl->find(comp)) {
    return BAD_PARAMETER;
  }
  UniqueId id = comp->attachedTo(this);
  m_impl->entries.push_back(std::make_shared<Impl::Entry>(
      Impl::Entry{comp, id, INACTIVE_STATE, INACTIVE_STATE, false}));
  return RTC_OK;
}

ReturnCode_t ExecutionContextBase::remove_component(RTObject_impl* comp) {
  {
    std::lock_guard<std::mutex> lock(m_impl->mutex);
    auto& entries = m_impl->entries;
    auto it = std::find_if(entries.begin(), entries.end(),
                           [&](const std::shared_ptr<Impl::Entry>& e) { return e->comp == comp; });
    if (it == entries.end()) {
      return BAD_PARAMETER;
    }
    (*it)->removed = true;
    entries.erase(it);
  }
  m_impl->carriedOut.notify_all();
  comp->detachedFrom(this);
  if (t_ticking != this) {
    std::lock_guard<std::mutex> wait_for_tick(m_impl->tickMutex);
  }
  return RTC_OK;
}

std::vector<RTObject_impl*> ExecutionContextBase::getComponents() const {
  std::lock_guard<std::mutex> lock(m_impl->mutex);
  std::vector<RTObject_impl*> comps;
  for (const auto& e : m_impl->entries) {
    comps.push_back(e->comp);
  }
  return comps;
}

double ExecutionContextBase::get_rate() const {
  std::lock_guard<std::mutex> lock(m_impl->mutex);
  return m_impl->rate;
}

ReturnCode_t ExecutionContextBase::set_rate(double hz) {
  if (!detail::validRate(hz)) {
    return BAD_PARAMETER;
  }
  std::vector<std::shared_ptr<Impl::Entry> > entries;
  {
    std::lock_guard<std::mutex> lock(m_impl->mutex);
    m_impl->rate = hz;
    entries = m_impl->entries;
  }
  for (const auto& e : entries) {
    invoke(e->comp, &RTObject_impl::onRateChanged, e->id, "onRateChanged");
  }
  return RTC_OK;
}

ReturnCode_t ExecutionContextBase::start() {
  std::vector<std::shared_ptr<Impl::Entry> > entries;
  {
    std::lock_guard<std::mutex> lock(m_impl->mutex);
    if (m_impl->running || m_impl->halted) {
      return PRECONDITION_NOT_MET;
    }
    entries = m_impl->entries;
  }
  for (const auto& e : entries) {
    invoke(e->comp, &RTObject_impl::onStartup, e->id, "onStartup");
  }
  {
    std::lock_guard<std::mutex> lock(m_impl->mutex);
    m_impl->running = true;
  }
  startTicking();
  return RTC_OK;
}

ReturnCode_t ExecutionContextBase::stop() {
  std::vector<std::shared_ptr<Impl::Entry> > entries;
  bool halted;
  {
    std::lock_guard<std::mutex> lock(m_impl->mutex);
    if (!m_impl->running) {
      return PRECONDITION_NOT_MET;
    }
    halted = m_impl->halted;
    m_impl->halted = true;
  }
  if (!halted) {
    stopTicking();
  }
  awaitCurrentTick();
  {
    std::lock_guard<std::mutex> lock(m_impl->mutex);
    m_impl->running = false;
    m_impl->halted = false;
    entries = m_impl->entries;
  }
  m_impl->carriedOut.notify_all();
  for (const auto& e : entries) {
    invoke(e->comp, &RTObject_impl::onShutdown, e->id, "onShutdown");
  }
  return RTC_OK;
}

void ExecutionContextBase::halt() {
  {
    std::lock_guard<std::mutex> lock(m_impl->mutex);
    if (!m_impl->running || m_impl->halted) {
      return;
    }
    m_impl->halted = true;
  }
  m_impl->carriedOut.notify_all();
  stopTicking();
  awaitCurrentTick();
}

void ExecutionContextBase::awaitCurrentTick() {
  if (t_ticking != this) {
    std::lock_guard<std::mutex> wait_for_tick(m_impl->tickMutex);
  }
}

bool ExecutionContextBase::is_running() const {
  std::lock_guard<std::mutex> lock(m_impl->mutex);
  return m_impl->running;
}

void ExecutionContextBase::tick() {}

const std::string& ExecutionContextBase::kind() const { return m_impl->kind; }

ExecutionContextService_ptr ExecutionContextBase::getObjRef() const {
  std::lock_guard<std::mutex> lock(m_impl->mutex);
  return ExecutionContextService::_duplicate(m_impl->objref.in());
}

void ExecutionContextBase::setObjRef(ExecutionContextService_ptr ref) {
  std::lock_guard<std::mutex> lock(m_impl->mutex);
  m_impl->objref = ExecutionContextService::_duplicate(ref);
}

void ExecutionContextBase::deactivateNow(RTObject_impl* comp) {
  std::shared_ptr<Impl::Entry> e;
  {
    std::lock_guard<std::mutex> lock(m_impl->mutex);
    e = m_impl->find(comp);
    if (!e) {
      return;
    }
    if (e->state != ACTIVE_STATE) {
      e->next = e->state;
      return;
    }
  }
  invoke(comp, &RTObject_impl::onDeactivated, e->id, "onDeactivated");
  deactivateInterfaces(comp);
  {
    std::lock_guard<std::mutex> lock(m_impl->mutex);
    e->state = INACTIVE_STATE;
    e->next = INACTIVE_STATE;
  }
  m_impl->carriedOut.notify_all();
}

void ExecutionContextBase::runTick() {
  std::lock_guard<std::mutex> tick_lock(m_impl->tickMutex);
  std::vector<std::shared_ptr<Impl::Entry> >& entries = m_impl->ticking;
  {
    std::lock_guard<std::mutex> lock(m_impl->mutex);
    if (!m_impl->running || m_impl->halted) {
      return;
    }
    entries.assign(m_impl->entries.begin(), m_impl->entries.end());
  }
  const ExecutionContextBase* outer = t_ticking;
  t_ticking = this;
  for (const auto& e : entries) {
    LifeCycleState state;
    LifeCycleState next;
    {
      std::lock_guard<std::mutex> lock(m_impl->mutex);
      if (e->removed) {
        continue;
      }
      state = e->state;
      next = e->next;
    }
    RTObject_impl* comp = e->comp;
    detail::applyPendingBindings(comp);
    if (state == next) {
      // The tick action of the state.
      switch (state) {
        case ACTIVE_STATE: {
          std::string failure;
          const char* failed = "onExecute";
          if (invoke(comp, &RTObject_impl::onExecute, e->id, "onExecute", &failure) == RTC_OK) {
            failed = "onStateUpdate";
            invoke(comp, &RTObject_impl::onStateUpdate, e->id, "onStateUpdate", &failure);
          }
          if (!failure.empty()) {
            reportError(comp, failed, failure);
            std::lock_guard<std::mutex> lock(m_impl->mutex);
            e->next = ERROR_STATE;
          }
          break;
        }
        case ERROR_STATE:
          invoke(comp, &RTObject_impl::onError, e->id, "onError");
          break;
        case CREATED_STATE:
        case INACTIVE_STATE:
          break;
      }
      continue;
    }
    // A transition: the exit action of the old state, then the entry action
    // of the new one.
    bool stays = false;
    switch (state) {
      case ACTIVE_STATE:
        invoke(comp, &RTObject_impl::onDeactivated, e->id, "onDeactivated");
        deactivateInterfaces(comp);
        break;
      case ERROR_STATE:
        stays = invoke(comp, &RTObject_impl::onReset, e->id, "onReset") != RTC_OK;
        break;
      case CREATED_STATE:
      case INACTIVE_STATE:
        break;
    }
    {
      std::lock_guard<std::mutex> lock(m_impl->mutex);
      if (stays) {
        e->next = state;
      } else {
        e->state = next;
      }
    }
    if (!stays) {
      std::string failure;
      switch (next) {
        case ACTIVE_STATE:
          activateInterfaces(comp);
          invoke(comp, &RTObject_impl::onActivated, e->id, "onActivated", &failure);
          break;
        case ERROR_STATE:
          invoke(comp, &RTObject_impl::onAborting, e->id, "onAborting");
          break;
        case CREATED_STATE:
        case INACTIVE_STATE:
          break;
      }
      if (!failure.empty()) {
        reportError(comp, "onActivated", failure);
        std::lock_guard<std::mutex> lock(m_impl->mutex);
        e->next = ERROR_STATE;
      }
    }
    m_impl->carriedOut.notify_all();
  }
  entries.clear();
  t_ticking = outer;
}

SynchExtTriggerEC::SynchExtTriggerEC(double rate)
    : ExecutionContextBase(kSynchExtTriggerKind, rate) {}

SynchExtTriggerEC::SynchExtTriggerEC(const std::string& kind, double rate)
    : ExecutionContextBase(kind, rate) {}

void SynchExtTriggerEC::tick() { runTick(); }

ExtTrigExecutionContext::ExtTrigExecutionContext(double rate)
    : SynchExtTriggerEC(kExtTrigKind, rate) {}

struct PeriodicExecutionContext::Thread {
  std::thread thread;
  std::atomic<bool> stop{false};
};

PeriodicExecutionContext::PeriodicExecutionContext(double rate)
    : ExecutionContextBase(kPeriodicKind, rate), m_thread(new Thread) {}

PeriodicExecutionContext::~PeriodicExecutionContext() { stopTicking(); }

namespace {

constexpr long kNanosPerSecond = 1000000000L;
// The longest single sleep, so that stop() is noticed soon at low rates.
constexpr long kMaxSleepNanos = 20000000L;

long long toNanos(const timespec& t) {
  return static_cast<long long>(t.tv_sec) * kNanosPerSecond + t.tv_nsec;
}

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
    timespec until = fromNanos(std::min(deadline, now + kMaxSleepNanos));
    while (::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
    }
  }
}

}  // namespace

void PeriodicExecutionContext::startTicking() {
  if (m_thread->thread.joinable()) {
    return;
  }
  m_thread->stop = false;
  m_thread->thread = std::thread([this] {
    long long deadline = monotonicNow();
    while (!m_thread->stop.load(std::memory_order_relaxed)) {
      runTick();
      long long period = static_cast<long long>(std::llround(1e9 / get_rate()));
      if (period < 1) {
        period = 1;
      }
      deadline += period;
      long long now = monotonicNow();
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
  if (m_thread->thread.get_id() == std::this_thread::get_id()) {
    m_thread->thread.detach();
    return;
  }
  m_thread->thread.join();
}

namespace {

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
    names += i == 0 ? "" : i == kLast ? " or " : ", ";
    names += kContextKinds[i].name;
  }
  return names;
}

}  // namespace detail
}  // namespace RTC
