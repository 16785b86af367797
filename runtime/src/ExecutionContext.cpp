// The requests, attachment, start and stop of an execution context; its
// tick is in ContextTick.cpp, its kinds in ContextKinds.cpp.
#include <rtm/ExecutionContextBase.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <coil/Properties.h>
#include <rtm/RTObject.h>

#include "ContextCallbacks.h"
#include "ContextImpl.h"
#include "Contexts.h"

namespace RTC {
namespace {

// The shortest time a periodic context waits for a requested deactivation or
// reset to be carried out.
constexpr std::chrono::milliseconds kTransitionWait(1000);

// Returns how long to wait for a transition at rate: a second, or two periods
// when they are longer.
std::chrono::steady_clock::duration transitionWait(double rate) {
  // At 1000 Hz two periods are 2 ms, so the second wins; at 0.5 Hz they are 4 s and win. The
  // division is sound because validRate() keeps zero out of the stored rate.
  return std::max<std::chrono::steady_clock::duration>(
      kTransitionWait, std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                           std::chrono::duration<double>(2.0 / rate)));
}

// The longest a synchronous request may be told to wait.
constexpr double kMaxTransitionTimeout = 3600.0;

// OpenRTM-aist 2.0's reading of a YES/NO key: YES when the value holds "YES"
// in any case, else NO when it holds "NO", else YES. That last case is one
// line, since "false", "0" or "off" turn nothing off there.
bool readYesNo(const std::string& key, const std::string& value) {
  std::string upper = value;
  // The parameter is unsigned char because std::toupper is undefined for negative values other
  // than EOF.
  std::transform(upper.begin(), upper.end(), upper.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  if (upper.find("YES") != std::string::npos) {
    return true;
  }
  // A match anywhere in the value counts, so "none" reads as NO, while "yes or no" has already
  // been taken as YES.
  if (upper.find("NO") != std::string::npos) {
    return false;
  }
  std::cerr << "exec_cxt." << key << ": '" << value
            << "' is neither YES nor NO; taken as YES, as OpenRTM-aist 2.0 takes it" << std::endl;
  return true;
}

// Reads the keys sync (YES/NO) and timeout (seconds) of exec_cxt into wait,
// keeping what wait holds for a key not given. A timeout that is no number
// of seconds up to an hour is one line and leaves the timeout as it was.
void readTransitionWait(const coil::Properties& exec_cxt, const char* sync, const char* timeout,
                        detail::TransitionWait& wait) {
  const std::string mode = exec_cxt.getProperty(sync);
  if (!mode.empty()) {
    // Only the sync key sets configured. For deactivation and reset, a timeout given alone is
    // stored but not used, since requestAndWait() then keeps its own wait.
    wait.configured = true;
    wait.synchronous = readYesNo(sync, mode);
  }
  const std::string text = exec_cxt.getProperty(timeout);
  if (text.empty()) {
    return;
  }
  char* end = nullptr;
  const double seconds = std::strtod(text.c_str(), &end);
  // Refuses text with no number at all, text with something after the number such as "5s", and
  // values out of range. The range test is written negated so that nan, for which both comparisons
  // are false, is refused as well.
  if (end == text.c_str() || *end != '\0' ||
      !(seconds >= 0.0 && seconds <= kMaxTransitionTimeout)) {
    std::cerr << "exec_cxt." << timeout << ": '" << text
              << "' is no number of seconds from 0 to 3600; keeping "
              << std::chrono::duration<double>(wait.timeout).count() << std::endl;
    return;
  }
  wait.timeout = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
      std::chrono::duration<double>(seconds));
}

// The keys of each kind of request: activation, deactivation, reset.
struct TransitionKeys {
  const char* sync;
  const char* timeout;
};
// The order must match the array of waits in setTransitionWaits(), which pairs the two by index.
constexpr TransitionKeys kTransitionKeys[] = {
    {"sync_activation", "activation_timeout"},
    {"sync_deactivation", "deactivation_timeout"},
    {"sync_reset", "reset_timeout"},
};
constexpr std::size_t kTransitionKinds = sizeof(kTransitionKeys) / sizeof(kTransitionKeys[0]);
static_assert(kTransitionKinds == 3, "activation, deactivation, reset");

}  // namespace

namespace detail {

bool validRate(double hz) { return hz >= kMinRate && hz <= kMaxRate; }

}  // namespace detail

ExecutionContextBase::ExecutionContextBase(const std::string& kind, double rate)
    : m_impl(new Impl) {
  m_impl->kind = kind;
  // A rate out of range is replaced, not reported, so the stored rate can always be divided by.
  m_impl->rate = detail::validRate(rate) ? rate : 1000.0;
}

ExecutionContextBase::~ExecutionContextBase() {
  std::vector<std::shared_ptr<Impl::Entry> > entries;
  {
    std::lock_guard<std::mutex> lock(m_impl->mutex);
    // Taken out under the mutex, then told without it, so that detachedFrom() may call back into
    // this context.
    entries.swap(m_impl->entries);
  }
  for (const auto& e : entries) {
    e->comp->detachedFrom(this);
  }
}

ReturnCode_t ExecutionContextBase::activate_component(RTObject_impl* comp) {
  std::unique_lock<std::mutex> lock(m_impl->mutex);
  std::shared_ptr<Impl::Entry> e = m_impl->find(comp);
  if (!e) {
    return BAD_PARAMETER;
  }
  // state is what has been carried out, so repeating a request that is still pending is accepted
  // and changes nothing.
  if (e->state != INACTIVE_STATE) {
    return PRECONDITION_NOT_MET;
  }
  e->next = ACTIVE_STATE;
  // Copied while the mutex is held, as setTransitionWaits() may change the original once it is
  // released.
  const detail::TransitionWait mode = m_impl->activation;
  // requestTaken() locks this mutex itself and the hook may call the context, so it has to be free
  // here.
  lock.unlock();
  requestTaken(comp);
  lock.lock();
  // No tick can carry the request out while the context is stopped or halted, or while this thread
  // is itself inside the tick. The request stays pending and counts as accepted.
  if (!mode.synchronous || !m_impl->running || m_impl->halted || detail::tickingOn(this)) {
    return RTC_OK;
  }
  // Removal, halt and stop end the wait too, since the transition may then not come. RTC_OK
  // therefore tells that the wait ended in time, not that onActivated succeeded; RTC_ERROR means
  // the timeout passed, with the request still pending.
  bool done = m_impl->carriedOut.wait_for(lock, mode.timeout, [&] {
    return e->removed || m_impl->halted || !m_impl->running || e->state != INACTIVE_STATE;
  });
  return done ? RTC_OK : RTC_ERROR;
}

ReturnCode_t ExecutionContextBase::deactivate_component(RTObject_impl* comp) {
  // The last argument leaves a context without its own thread unwaited for, unless configured
  // otherwise: its next tick may have to come from this very caller.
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

// Serves deactivation (from is ACTIVE_STATE) and reset (from is ERROR_STATE), both of which lead
// to INACTIVE. The next tick does the work; this method records the request, tells the hook and
// perhaps waits.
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
  const detail::TransitionWait mode = from == ACTIVE_STATE ? m_impl->deactivation : m_impl->reset;
  // Configured keys outrank everything, including an explicit wait from the caller, whose length
  // is replaced below. Otherwise a context with its own thread waits, and a triggered one only
  // when the caller asked for it.
  const bool waits = mode.configured ? mode.synchronous : ownsThread() || waitTriggered;
  if (mode.configured) {
    wait = mode.timeout;
  }
  lock.unlock();
  requestTaken(comp);
  lock.lock();
  if (!waits || !m_impl->running || m_impl->halted || detail::tickingOn(this)) {
    return RTC_OK;
  }
  // A deactivation is over in any state but ACTIVE, so a fault that went first ends it as well. A
  // reset is over when nothing is pending: either INACTIVE was reached or onReset refused and next
  // went back to ERROR.
  bool done = m_impl->carriedOut.wait_for(lock, wait, [&] {
    return e->removed || m_impl->halted || !m_impl->running ||
           (from == ACTIVE_STATE ? e->state != ACTIVE_STATE : e->next == e->state);
  });
  return done ? RTC_OK : RTC_ERROR;
}

void ExecutionContextBase::requestTaken(RTObject_impl* comp) {
  std::function<void(RTObject_impl*)> hook;
  {
    std::lock_guard<std::mutex> lock(m_impl->mutex);
    // Copied so that the hook runs without the mutex and may itself call or replace things here.
    hook = m_impl->requestHook;
  }
  if (hook) {
    hook(comp);
  }
}

void ExecutionContextBase::setRequestHook(std::function<void(RTObject_impl* comp)> hook) {
  std::lock_guard<std::mutex> lock(m_impl->mutex);
  m_impl->requestHook = std::move(hook);
}

void ExecutionContextBase::setTransitionWaits(const coil::Properties& exec_cxt) {
  // Starts from the defaults, so a second call does not build on the first. With sync_transition
  // YES, transition_timeout 2 and sync_reset NO, activation and deactivation wait up to 2 s and a
  // reset does not wait.
  detail::TransitionWait all;
  readTransitionWait(exec_cxt, "sync_transition", "transition_timeout", all);
  std::lock_guard<std::mutex> lock(m_impl->mutex);
  detail::TransitionWait* const waits[kTransitionKinds] = {
      &m_impl->activation, &m_impl->deactivation, &m_impl->reset};
  for (std::size_t i = 0; i < kTransitionKinds; ++i) {
    *waits[i] = all;
    readTransitionWait(exec_cxt, kTransitionKeys[i].sync, kTransitionKeys[i].timeout, *waits[i]);
  }
}

LifeCycleState ExecutionContextBase::get_component_state(RTObject_impl* comp) {
  std::lock_guard<std::mutex> lock(m_impl->mutex);
  std::shared_ptr<Impl::Entry> e = m_impl->find(comp);
  // Entries start out INACTIVE, so CREATED_STATE here means that comp is not attached. A pending
  // request does not show.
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
  // Runs with the mutex held, so attachedTo() must not call back into a method here that locks it.
  UniqueId id = comp->attachedTo(this);
  m_impl->entries.push_back(std::make_shared<Impl::Entry>(
      Impl::Entry{comp, id, INACTIVE_STATE, INACTIVE_STATE, false}));
  return RTC_OK;
}

// The component gets no onDeactivated from here; use deactivateNow() first where that is needed.
// Marking the entry matters because a running tick goes through its own copy of the list and skips
// marked entries.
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
  // A request waiting on this component sees the mark and returns.
  m_impl->carriedOut.notify_all();
  comp->detachedFrom(this);
  // Taking and releasing tickMutex waits out a tick that may still be using comp. On the ticking
  // thread it would wait for itself, so a component removed from inside a callback may still be in
  // use on return.
  if (!detail::tickingOn(this)) {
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
  // Called without the mutex, so onRateChanged may call get_rate(), which already gives the new
  // rate. A failing callback does not undo the change.
  for (const auto& e : entries) {
    detail::invoke(e->comp, &RTObject_impl::onRateChanged, e->id, "onRateChanged");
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
  // Comes before running is set, so no tick reaches a component ahead of its onStartup. The
  // results are ignored: a failure does not keep the context from starting.
  for (const auto& e : entries) {
    detail::invoke(e->comp, &RTObject_impl::onStartup, e->id, "onStartup");
  }
  {
    std::lock_guard<std::mutex> lock(m_impl->mutex);
    m_impl->running = true;
  }
  startTicking();
  return RTC_OK;
}

// Runs in a fixed order: block new ticks, end the thread, wait out a tick in progress, then call
// onShutdown. An onShutdown therefore does not overlap a tick, unless stop() was itself called
// from within one.
ReturnCode_t ExecutionContextBase::stop() {
  std::vector<std::shared_ptr<Impl::Entry> > entries;
  bool halted;
  {
    std::lock_guard<std::mutex> lock(m_impl->mutex);
    if (!m_impl->running) {
      return PRECONDITION_NOT_MET;
    }
    // True when halt() came first; the ticking has then been stopped already and only the shutdown
    // part is left.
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
    // Cleared along with running so that start() is accepted again.
    m_impl->halted = false;
    entries = m_impl->entries;
  }
  m_impl->carriedOut.notify_all();
  for (const auto& e : entries) {
    detail::invoke(e->comp, &RTObject_impl::onShutdown, e->id, "onShutdown");
  }
  return RTC_OK;
}

// Ends the ticking but leaves running set, so that a later stop() still passes its check and calls
// onShutdown. Until then start() is refused.
void ExecutionContextBase::halt() {
  {
    std::lock_guard<std::mutex> lock(m_impl->mutex);
    if (!m_impl->running || m_impl->halted) {
      return;
    }
    m_impl->halted = true;
  }
  // Sent before the thread is joined: a callback in the current tick may be waiting for a request,
  // and the join would have to sit out its timeout.
  m_impl->carriedOut.notify_all();
  stopTicking();
  awaitCurrentTick();
}

void ExecutionContextBase::awaitCurrentTick() {
  // Needed for triggered contexts, whose tick may be running on another thread that stopTicking()
  // knows nothing of.
  if (!detail::tickingOn(this)) {
    std::lock_guard<std::mutex> wait_for_tick(m_impl->tickMutex);
  }
}

bool ExecutionContextBase::is_running() const {
  std::lock_guard<std::mutex> lock(m_impl->mutex);
  // Still true between halt() and stop().
  return m_impl->running;
}

// Does nothing unless a kind overrides it, as the externally triggered ones do.
void ExecutionContextBase::tick() {}

// Needs no lock, since kind is set in the constructor and not changed afterwards.
const std::string& ExecutionContextBase::kind() const { return m_impl->kind; }

// The caller owns the returned reference and has to release it.
ExecutionContextService_ptr ExecutionContextBase::getObjRef() const {
  std::lock_guard<std::mutex> lock(m_impl->mutex);
  return ExecutionContextService::_duplicate(m_impl->objref.in());
}

void ExecutionContextBase::setObjRef(ExecutionContextService_ptr ref) {
  std::lock_guard<std::mutex> lock(m_impl->mutex);
  // The caller keeps its own reference; assigning the duplicate releases the one held before.
  m_impl->objref = ExecutionContextService::_duplicate(ref);
}

// Carries out a deactivation on the calling thread, with the same exit steps as a tick, so it also
// works when no tick will come.
void ExecutionContextBase::deactivateNow(RTObject_impl* comp) {
  std::shared_ptr<Impl::Entry> e;
  {
    std::lock_guard<std::mutex> lock(m_impl->mutex);
    e = m_impl->find(comp);
    if (!e) {
      return;
    }
    if (e->state != ACTIVE_STATE) {
      // Nothing to deactivate, but a pending activation or reset is dropped so that a later tick
      // does not carry it out.
      e->next = e->state;
      return;
    }
  }
  detail::invoke(comp, &RTObject_impl::onDeactivated, e->id, "onDeactivated");
  detail::deactivateInterfaces(comp);
  {
    std::lock_guard<std::mutex> lock(m_impl->mutex);
    // Set after the callbacks, so onDeactivated still sees ACTIVE. Setting next as well drops a
    // request or fault recorded meanwhile.
    e->state = INACTIVE_STATE;
    e->next = INACTIVE_STATE;
  }
  m_impl->carriedOut.notify_all();
}

}  // namespace RTC
