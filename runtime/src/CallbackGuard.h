// The lock a service port takes before its consumers change.
#ifndef RTM_BUNDLED_CALLBACKGUARD_H
#define RTM_BUNDLED_CALLBACKGUARD_H

#include <mutex>
#include <utility>

#include <rtm/PortBase.h>
#include <rtm/RTObject.h>

namespace RTC {
namespace detail {

// Holds the callback locks of the components owning the given ports (a port
// that no component owns has none), both taken at once, so that consumers
// change only while no callback of their owner runs.
class CallbackGuard {
 public:
  explicit CallbackGuard(const PortBase* a, const PortBase* b = nullptr) {
    RTObject_impl* first = a != nullptr ? a->getOwner() : nullptr;
    RTObject_impl* second = b != nullptr ? b->getOwner() : nullptr;
    if (first == second || first == nullptr) {
      std::swap(first, second);
      if (first == second) {
        second = nullptr;
      }
    }
    if (first != nullptr) {
      m_first = std::unique_lock<std::recursive_mutex>(callbackMutex(*first),
                                                       std::defer_lock);
    }
    if (second != nullptr) {
      m_second = std::unique_lock<std::recursive_mutex>(callbackMutex(*second),
                                                        std::defer_lock);
      std::lock(m_first, m_second);
    } else if (first != nullptr) {
      m_first.lock();
    }
  }

 private:
  std::unique_lock<std::recursive_mutex> m_first;
  std::unique_lock<std::recursive_mutex> m_second;
};

}  // namespace detail
}  // namespace RTC

#endif
