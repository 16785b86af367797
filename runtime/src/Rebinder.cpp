/*
 * Looks up object references again on a background thread and hands the results to the consumers
 * that want them. keep registers a binding and starts the thread; failed calls reported by the
 * omniORB handlers mark it due; run resolves it and parks the result in pending. The component
 * then collects it through applyPendingBindings and takePending, or gives it back with refused.
 * All of this state is under m_mutex, which is released around lookups.
 */
#include "Rebinder.h"

#include <algorithm>
#include <iostream>
#include <utility>

#include <omniORB4/omniORB.h>

#include <rtm/CorbaPort.h>
#include <rtm/RTObject.h>

#include "Text.h"

namespace RTC {
namespace detail {

Rebinder& Rebinder::instance() {
  static Rebinder* const rebinder = new Rebinder();
  return *rebinder;
}

// A binding that already holds a reference is not due until a call through it fails. Either way
// the first lookup comes no sooner than kRetryPeriod from now.
void Rebinder::keep(const std::shared_ptr<Binding>& b, std::shared_ptr<Hooks> network) {
  std::unique_lock<std::mutex> lock(m_mutex);
  b->id = ++m_lastId;
  b->due = CORBA::is_nil(b->held.in());
  b->not_before = std::chrono::steady_clock::now() + kRetryPeriod;
  m_bindings[b->id] = b;
  if (!m_network) {
    m_network = std::move(network);
  }
  // True on the first call and again after stop, which leaves the thread joined and m_stop set.
  if (!m_thread.joinable()) {
    m_stop = false;
    m_thread = std::thread([this] { run(); });
  }
  m_wake.notify_all();
  CORBA::Object_var held = CORBA::Object::_duplicate(b->held.in());
  lock.unlock();
  // Comes after the binding is in m_bindings, so that a failure reported at once finds it.
  watch(held.in(), b->id);
}

void Rebinder::retire(Binding& b) {
  std::lock_guard<std::mutex> lock(m_mutex);
  b.retired = true;
  // An untaken result has to leave the count as well, or anyPending would stay true for good.
  if (!CORBA::is_nil(b.pending.in())) {
    b.pending = CORBA::Object::_nil();
    --m_pendingCount;
  }
  m_bindings.erase(b.id);
}

CORBA::Object_ptr Rebinder::takePending(Binding& b) {
  CORBA::Object_var held;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (CORBA::is_nil(b.pending.in())) {
      return CORBA::Object::_nil();
    }
    --m_pendingCount;
    b.held = b.pending._retn();
    held = CORBA::Object::_duplicate(b.held.in());
  }
  // The handlers belong to a reference, so the new one needs its own before the consumer calls
  // through it.
  watch(held.in(), b.id);
  return held._retn();
}

// Clearing held makes the next lookup count as new even if it finds the same object again.
void Rebinder::refused(Binding& b) {
  std::lock_guard<std::mutex> lock(m_mutex);
  b.held = CORBA::Object::_nil();
  b.due = true;
  m_wake.notify_all();
}

void Rebinder::stop() {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_stop = true;
  }
  m_wake.notify_all();
  // Joined without the lock, since run needs m_mutex to see m_stop and return.
  if (m_thread.joinable()) {
    m_thread.join();
  }
  std::lock_guard<std::mutex> lock(m_mutex);
  m_network.reset();
}

void Rebinder::failed(void* cookie) {
  std::lock_guard<std::mutex> lock(m_mutex);
  // The cookie is an id, not a pointer, so a late report for a retired binding simply finds
  // nothing.
  auto it = m_bindings.find(reinterpret_cast<std::uintptr_t>(cookie));
  if (it != m_bindings.end()) {
    it->second->due = true;
    m_wake.notify_all();
  }
}

CORBA::Boolean Rebinder::onTransient(void* cookie, CORBA::ULong, const CORBA::TRANSIENT&) {
  instance().failed(cookie);
  // False tells omniORB not to retry, so the caller gets the exception.
  return false;
}

CORBA::Boolean Rebinder::onCommFailure(void* cookie, CORBA::ULong, const CORBA::COMM_FAILURE&) {
  instance().failed(cookie);
  return false;
}

CORBA::Boolean Rebinder::onTimeout(void* cookie, CORBA::ULong, const CORBA::TIMEOUT&) {
  instance().failed(cookie);
  return false;
}

CORBA::Boolean Rebinder::onSystem(void* cookie, CORBA::ULong, const CORBA::SystemException& e) {
  // Other system exceptions do not suggest that the object is gone, so they cause no new lookup.
  if (CORBA::OBJECT_NOT_EXIST::_downcast(&e) != nullptr) {
    instance().failed(cookie);
  }
  return false;
}

void Rebinder::watch(CORBA::Object_ptr obj, std::uintptr_t id) {
  if (CORBA::is_nil(obj)) {
    return;
  }
  void* cookie = reinterpret_cast<void*>(id);
  omniORB::installTransientExceptionHandler(obj, cookie, &Rebinder::onTransient);
  omniORB::installCommFailureExceptionHandler(obj, cookie, &Rebinder::onCommFailure);
  omniORB::installTimeoutExceptionHandler(obj, cookie, &Rebinder::onTimeout);
  omniORB::installSystemExceptionHandler(obj, cookie, &Rebinder::onSystem);
}

void Rebinder::run() {
  std::unique_lock<std::mutex> lock(m_mutex);
  while (!m_stop) {
    auto now = std::chrono::steady_clock::now();
    std::shared_ptr<Binding> next;
    auto wake_at = now + std::chrono::hours(1);
    for (auto& [id, b] : m_bindings) {
      // A result not yet collected holds back further lookups for that binding.
      if (!b->due || !CORBA::is_nil(b->pending.in())) {
        continue;
      }
      if (b->not_before <= now) {
        next = b;
        break;
      }
      // Sleeps until the earliest permitted lookup: with due bindings allowed in 0.4 s and 0.9 s,
      // it wakes after 0.4 s. Without any, the hour applies unless m_wake is notified.
      wake_at = std::min(wake_at, b->not_before);
    }
    if (!next) {
      m_wake.wait_until(lock, wake_at);
      continue;
    }
    // Cleared before the lookup so that the binding is not picked again straight away. The shared
    // pointer and the copies below stay valid if retire runs while the lock is released.
    next->due = false;
    next->not_before = now + kRetryPeriod;
    std::shared_ptr<Hooks> network = m_network;
    std::string ref = next->ref;
    CorbaConsumerBase::Narrower narrow = next->narrow;
    lock.unlock();
    CORBA::Object_var found = resolve(*network, ref, narrow);
    lock.lock();
    // retire has already settled the count, so a result stored now would never be taken off it.
    if (next->retired) {
      continue;
    }
    if (CORBA::is_nil(found.in())) {
      // Still nothing: try again. A held reference stays until a lookup
      // gives another (its next failure asks again).
      next->due = CORBA::is_nil(next->held.in());
    } else if (CORBA::is_nil(next->held.in()) || !found->_is_equivalent(next->held.in())) {
      next->pending = found._retn();
      ++m_pendingCount;
      std::cerr << next->key << ": bound to " << quotedReference(next->ref) << std::endl;
    }
  }
}

CORBA::Object_ptr Rebinder::resolve(Hooks& network, const std::string& ref,
                                    CorbaConsumerBase::Narrower narrow) {
  try {
    CORBA::Object_var obj = network.resolve(ref);
    if (CORBA::is_nil(obj.in())) {
      return CORBA::Object::_nil();
    }
    return narrow(obj.in());
  } catch (const CORBA::Exception&) {
    return CORBA::Object::_nil();
  }
}

// The count covers all components, so the loop may find nothing for this one. Ports that are not
// service ports are skipped by the cast.
void applyPendingBindings(RTObject_impl* comp) {
  if (!Rebinder::instance().anyPending()) {
    return;
  }
  for (PortBase* port : comp->getPorts()) {
    if (CorbaPort* service = dynamic_cast<CorbaPort*>(port)) {
      service->applyPendingBindings();
    }
  }
}

void stopRebinding() { Rebinder::instance().stop(); }

}  // namespace detail
}  // namespace RTC
