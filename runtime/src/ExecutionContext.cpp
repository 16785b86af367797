// The requests, attachment, start and stop of an execution context; its
// tick is in ContextTick.cpp, its kinds in ContextKinds.cpp.
#include <rtm/ExecutionContextBase.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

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
  return std::max<std::chrono::steady_clock::duration>(
      kTransitionWait, std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                           std::chrono::duration<double>(2.0 / rate)));
}

}  // namespace

namespace detail {

bool validRate(double hz) { return hz >= kMinRate && hz <= kMaxRate; }

}  // namespace detail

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
      detail::tickingOn(this)) {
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
    detail::invoke(e->comp, &RTObject_impl::onShutdown, e->id, "onShutdown");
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
  if (!detail::tickingOn(this)) {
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
  detail::invoke(comp, &RTObject_impl::onDeactivated, e->id, "onDeactivated");
  detail::deactivateInterfaces(comp);
  {
    std::lock_guard<std::mutex> lock(m_impl->mutex);
    e->state = INACTIVE_STATE;
    e->next = INACTIVE_STATE;
  }
  m_impl->carriedOut.notify_all();
}

}  // namespace RTC
