// Consumers kept bound to an object-reference string given by a
// configuration key, and the thread that looks those references up again.
#ifndef RTM_BUNDLED_REBINDER_H
#define RTM_BUNDLED_REBINDER_H

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include <rtm/CorbaConsumer.h>

#include "Hooks.h"

namespace RTC {

class RTObject_impl;

namespace detail {

// Hands the references that consumers of comp's service ports kept bound by
// a configuration key have been given since to those consumers. Cheap while
// there are none.
void applyPendingBindings(RTObject_impl* comp);
// Ends the thread that looks such references up again (within one call
// bound) and lets go of the network; the next kept binding starts it again.
void stopRebinding();

// A consumer kept bound to an object-reference string given by a
// configuration key. Shared by its port and the rebinder; the rebinder never
// touches the port or the consumer, only this, under the rebinder's mutex.
struct Binding {
  std::uintptr_t id;
  std::string key;
  std::string ref;
  CorbaConsumerBase::Narrower narrow;
  CORBA::Object_var held;     // what the consumer holds (nil: nothing yet)
  CORBA::Object_var pending;  // resolved, for the owner's next tick
  bool due;                   // a lookup is wanted
  bool retired;               // its port is gone
  std::chrono::steady_clock::time_point not_before;
};

// The thread that resolves kept bindings again: those still nil, and those
// whose reference failed as if its object had gone. One lookup per binding
// at most every kRetryPeriod, each bounded by the call bound; never on a
// component's thread.
class Rebinder {
 public:
  static constexpr std::chrono::seconds kRetryPeriod{1};

  // Never destroyed: ports and the manager's shutdown may reach it from
  // other objects' destructors at exit.
  static Rebinder& instance();

  // Starts keeping b (held set when bound already) with network resolving
  // it.
  void keep(const std::shared_ptr<Binding>& b, std::shared_ptr<Hooks> network);
  // Drops b: its port is going. A lookup running for it is discarded.
  void retire(Binding& b);
  // Returns the reference resolved for b, if any, and makes it the held one.
  CORBA::Object_ptr takePending(Binding& b);
  // A reference taken that the consumer refused: looked up again later.
  void refused(Binding& b);
  bool anyPending() const { return m_pendingCount.load(std::memory_order_relaxed) > 0; }
  // Ends the thread; a lookup running ends within one call bound. The
  // network is let go, so that the manager can destroy its ORB.
  void stop();

 private:
  Rebinder() = default;

  // A call through b's reference failed as if its object had gone: the
  // thread looks it up again. The call is not retried, so the component's
  // cycle goes on at once.
  void failed(void* cookie);
  static CORBA::Boolean onTransient(void* cookie, CORBA::ULong, const CORBA::TRANSIENT&);
  static CORBA::Boolean onCommFailure(void* cookie, CORBA::ULong, const CORBA::COMM_FAILURE&);
  static CORBA::Boolean onTimeout(void* cookie, CORBA::ULong, const CORBA::TIMEOUT&);
  static CORBA::Boolean onSystem(void* cookie, CORBA::ULong, const CORBA::SystemException& e);
  // Has failed calls through obj reported for the binding id; without
  // m_mutex, which the handlers take.
  static void watch(CORBA::Object_ptr obj, std::uintptr_t id);

  void run();
  // Returns the object ref designates, narrowed; nil when it cannot be had.
  static CORBA::Object_ptr resolve(Hooks& network, const std::string& ref,
                                   CorbaConsumerBase::Narrower narrow);

  mutable std::mutex m_mutex;
  std::condition_variable m_wake;
  std::map<std::uintptr_t, std::shared_ptr<Binding> > m_bindings;
  std::uintptr_t m_lastId = 0;
  std::atomic<int> m_pendingCount{0};
  std::shared_ptr<Hooks> m_network;
  std::thread m_thread;
  bool m_stop = false;
};

}  // namespace detail
}  // namespace RTC

#endif
