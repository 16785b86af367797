// The tick of an execution context: for each attached component in turn,
// either the tick action of its state or the one pending transition (the
// exit action of the old state, then the entry action of the new one).
#include <mutex>
#include <string>
#include <vector>

#include <rtm/RTObject.h>

#include "Configuration.h"
#include "ContextCallbacks.h"
#include "ContextImpl.h"
#include "Contexts.h"
#include "Rebinder.h"

namespace RTC {
namespace {

// The context whose tick the current thread is running, if any.
thread_local const ExecutionContextBase* t_ticking = nullptr;

}  // namespace

namespace detail {

bool onContextThread() { return t_ticking != nullptr; }

// Asked before waiting for a tick to end or a transition to happen: on the ticking thread neither
// can come about while it waits.
bool tickingOn(const ExecutionContextBase* ec) { return t_ticking == ec; }

}  // namespace detail

void ExecutionContextBase::runTick() {
  // Held for the whole tick, so ticks of one context do not overlap, and whoever locks it
  // afterwards knows the tick is over.
  std::lock_guard<std::mutex> tick_lock(m_impl->tickMutex);
  std::vector<std::shared_ptr<Impl::Entry> >& entries = m_impl->ticking;
  {
    std::lock_guard<std::mutex> lock(m_impl->mutex);
    if (!m_impl->running || m_impl->halted) {
      return;
    }
    // A copy, so that the mutex is free for requests while callbacks run; the shared pointers keep
    // an entry alive if it is removed meanwhile.
    entries.assign(m_impl->entries.begin(), m_impl->entries.end());
  }
  // A callback may tick another context on this thread, so the previous value is put back at the
  // end.
  const ExecutionContextBase* outer = t_ticking;
  t_ticking = this;
  for (const auto& e : entries) {
    m_impl->tickEntry(*e);
  }
  entries.clear();
  t_ticking = outer;
}

void ExecutionContextBase::Impl::tickEntry(Entry& e) {
  LifeCycleState state;
  LifeCycleState next;
  {
    std::lock_guard<std::mutex> lock(mutex);
    // The entry may have been removed after the copy was taken, for instance by an earlier
    // component's callback.
    if (e.removed) {
      return;
    }
    state = e.state;
    next = e.next;
  }
  detail::applyPendingBindings(e.comp);
  if (state == next) {
    stateAction(e, state);
    return;
  }
  transition(e, state, next);
  // Also wakes a waiting reset that onReset refused, since its request is settled too.
  carriedOut.notify_all();
}

void ExecutionContextBase::Impl::stateAction(Entry& e, LifeCycleState state) {
  switch (state) {
    case ACTIVE_STATE: {
      std::string failure;
      const char* failed = "onExecute";
      if (detail::invoke(e.comp, &RTObject_impl::onExecute, e.id, "onExecute", &failure) ==
          RTC_OK) {
        failed = "onStateUpdate";
        detail::invoke(e.comp, &RTObject_impl::onStateUpdate, e.id, "onStateUpdate", &failure);
        detail::updateConfiguration(e.comp);
      }
      // invoke() writes the text only on failure, so empty means that both callbacks succeeded.
      // After a failed onExecute neither onStateUpdate nor the configuration update runs in this
      // tick.
      if (!failure.empty()) {
        fail(e, failed, failure);
      }
      break;
    }
    case ERROR_STATE:
      detail::invoke(e.comp, &RTObject_impl::onError, e.id, "onError");
      detail::updateConfiguration(e.comp);
      break;
    case CREATED_STATE:
    case INACTIVE_STATE:
      break;
  }
}

void ExecutionContextBase::Impl::transition(Entry& e, LifeCycleState state, LifeCycleState next) {
  bool stays = false;
  switch (state) {
    case ACTIVE_STATE:
      detail::invoke(e.comp, &RTObject_impl::onDeactivated, e.id, "onDeactivated");
      detail::deactivateInterfaces(e.comp);
      break;
    case ERROR_STATE:
      stays = detail::invoke(e.comp, &RTObject_impl::onReset, e.id, "onReset") != RTC_OK;
      break;
    case CREATED_STATE:
    case INACTIVE_STATE:
      break;
  }
  {
    std::lock_guard<std::mutex> lock(mutex);
    if (stays) {
      // A refused reset is cancelled, not retried: with next back at ERROR, the following tick
      // calls onError again.
      e.next = state;
    } else {
      // next is left alone, as it may hold a newer request made during the exit action; the
      // following tick carries that out.
      e.state = next;
    }
  }
  if (stays) {
    return;
  }
  std::string failure;
  switch (next) {
    case ACTIVE_STATE:
      // Ports and configuration are brought up before onActivated, the reverse of the exit, where
      // onDeactivated runs before the ports are switched off.
      detail::activateInterfaces(e.comp);
      detail::updateConfiguration(e.comp);
      detail::invoke(e.comp, &RTObject_impl::onActivated, e.id, "onActivated", &failure);
      break;
    case ERROR_STATE:
      detail::invoke(e.comp, &RTObject_impl::onAborting, e.id, "onAborting");
      break;
    case CREATED_STATE:
    case INACTIVE_STATE:
      break;
  }
  if (!failure.empty()) {
    // The state is ACTIVE by now, so the next tick goes through onDeactivated and then onAborting.
    fail(e, "onActivated", failure);
  }
}

// Call it without the mutex held, as it locks it. A request made during the failed callback is
// overwritten: the error goes first.
void ExecutionContextBase::Impl::fail(Entry& e, const char* callback, const std::string& failure) {
  detail::reportError(e.comp, callback, failure);
  std::lock_guard<std::mutex> lock(mutex);
  e.next = ERROR_STATE;
}

}  // namespace RTC
