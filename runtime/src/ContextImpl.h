// The state of an execution context, shared by ExecutionContext.cpp (the
// requests, attachment, start and stop) and ContextTick.cpp (the tick).
#ifndef RTM_BUNDLED_CONTEXTIMPL_H
#define RTM_BUNDLED_CONTEXTIMPL_H

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <rtm/ExecutionContextBase.h>

namespace RTC {
namespace detail {

// How one kind of request waits for its transition; as OpenRTM-aist 1.1's
// does while not configured.
struct TransitionWait {
  bool configured = false;
  bool synchronous = false;
  std::chrono::steady_clock::duration timeout = std::chrono::milliseconds(500);
};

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
  // Set by setTransitionWaits.
  detail::TransitionWait activation;
  detail::TransitionWait deactivation;
  detail::TransitionWait reset;
  std::function<void(RTObject_impl*)> requestHook;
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

  // ContextTick.cpp: one component's part of a tick, with the context's
  // mutex not held.
  void tickEntry(Entry& e);
  void stateAction(Entry& e, LifeCycleState state);
  void transition(Entry& e, LifeCycleState state, LifeCycleState next);
  // Sets e's next state to ERROR after failure of callback (one line).
  void fail(Entry& e, const char* callback, const std::string& failure);
};

namespace detail {

// Returns true while the calling thread runs a tick of ec.
bool tickingOn(const ExecutionContextBase* ec);

}  // namespace detail
}  // namespace RTC

#endif
