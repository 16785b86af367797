/*
 * Keeps the manager's two lists: factories, keyed by implementation_id, and the instances made
 * from them. Registration adds a factory, lookups search the instance list by name, and deletion
 * takes an instance off the list before tearing it down. The Impl helpers search without locking,
 * so the public methods take the manager's mutex around them.
 */
#include <cstring>
#include <iostream>
#include <mutex>

#include <rtm/ExecutionContextBase.h>
#include <rtm/RTObject.h>

#include "Contexts.h"
#include "Log.h"
#include "ManagerImpl.h"

namespace RTC {

// The pointer outlives growth of the vector, because each Factory sits in its own heap allocation;
// an Instance can therefore keep it for its later destroy call.
const Manager::Impl::Factory* Manager::Impl::findFactory(const std::string& id) const {
  for (const auto& f : factories) {
    if (f->profile.getProperty("implementation_id") == id) {
      return f.get();
    }
  }
  return nullptr;
}

bool Manager::Impl::nameInUse(const std::string& name) const {
  for (const Instance& i : instances) {
    if (name == i.comp->getInstanceName()) {
      return true;
    }
  }
  return false;
}

// A null name matches nothing and yields the same null pair as an unknown one.
Manager::Impl::Instance Manager::Impl::takeInstance(const char* instance_name) {
  for (auto it = instances.begin(); it != instances.end(); ++it) {
    if (instance_name != nullptr && std::strcmp(it->comp->getInstanceName(), instance_name) == 0) {
      Instance inst = *it;
      instances.erase(it);
      return inst;
    }
  }
  return Instance{nullptr, nullptr};
}

bool Manager::registerFactory(coil::Properties& profile, RtcNewFunc new_func,
                              RtcDeleteFunc delete_func) {
  std::string id = profile.getProperty("implementation_id");
  if (id.empty() || new_func == nullptr || delete_func == nullptr) {
    std::cerr << "registerFactory: a factory needs an implementation_id and both functions"
              << std::endl;
    return false;
  }
  std::lock_guard<std::mutex> lock(m_impl->mutex);
  // Check and insertion share one lock, so two threads registering the same id cannot both
  // succeed.
  if (m_impl->findFactory(id) != nullptr) {
    std::cerr << "registerFactory: '" << id << "' is registered already" << std::endl;
    return false;
  }
  m_impl->factories.emplace_back(new Impl::Factory{profile, new_func, delete_func});
  detail::log(detail::LogLevel::Info, "factory registered: " + id);
  return true;
}

std::vector<coil::Properties> Manager::getFactoryProfiles() const {
  std::lock_guard<std::mutex> lock(m_impl->mutex);
  std::vector<coil::Properties> profiles;
  for (const auto& f : m_impl->factories) {
    profiles.push_back(f->profile);
  }
  return profiles;
}

RTObject_impl* Manager::getComponent(const char* instance_name) {
  if (instance_name == nullptr) {
    return nullptr;
  }
  std::lock_guard<std::mutex> lock(m_impl->mutex);
  for (const Impl::Instance& i : m_impl->instances) {
    if (std::strcmp(i.comp->getInstanceName(), instance_name) == 0) {
      return i.comp;
    }
  }
  return nullptr;
}

// The list is a snapshot: the lock ends on return, and a later deletion leaves its pointer
// dangling.
std::vector<RTObject_impl*> Manager::getComponents() {
  std::lock_guard<std::mutex> lock(m_impl->mutex);
  std::vector<RTObject_impl*> comps;
  for (const Impl::Instance& i : m_impl->instances) {
    comps.push_back(i.comp);
  }
  return comps;
}

bool Manager::deleteComponent(const char* instance_name) {
  if (detail::onContextThread()) {
    std::cerr << "deleteComponent: called from a component's callback; refused" << std::endl;
    return false;
  }
  Impl::Instance inst{nullptr, nullptr};
  {
    std::lock_guard<std::mutex> lock(m_impl->mutex);
    // Once off the list, the instance belongs to this call; a concurrent deletion of the same name
    // finds nothing and returns false. The lock ends here because destroy runs onFinalize, which
    // may call lookups that take this non-recursive mutex.
    inst = m_impl->takeInstance(instance_name);
  }
  if (inst.comp == nullptr) {
    return false;
  }
  ExecutionContextBase* owned = inst.comp->getExecutionContextBase(0);
  if (owned != nullptr) {
    // Halted first, since destroy expects contexts that no longer tick.
    owned->halt();
  }
  m_impl->destroy(inst);
  return true;
}

}  // namespace RTC
