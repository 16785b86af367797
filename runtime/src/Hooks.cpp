/*
 * Keeps one process-wide registry of the network factory, the transport factories and the live
 * network, and starts and stops that network. Factories have to be registered before startNetwork,
 * which makes the object liveNetwork hands out until stopNetwork takes it back. One plain mutex
 * guards all of it and is released before a factory or Hooks::stop runs, so those may call back
 * into these functions.
 */
#include "Hooks.h"

#include <mutex>
#include <utility>
#include <vector>

#include <rtm/Manager.h>

#include "Transport.h"

namespace RTC {
namespace detail {
namespace {

// Registered by joinLayers; the live network is the live manager's.
struct Registry {
  std::mutex mutex;  // guards everything below
  NetworkFactory network = nullptr;
  std::vector<std::pair<std::string, TransportFactory> > transports;
  std::shared_ptr<Hooks> live;
};

Registry& registry() {
  static Registry* r = new Registry();  // outlives every static destructor
  return *r;
}

}  // namespace

void registerNetwork(NetworkFactory factory) {
  Registry& r = registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  r.network = factory;
}

std::unique_ptr<DataLink> DataTransport::publishSource(OutPortBase&, const coil::Properties&,
                                                       ConnectorProfile&, ReturnCode_t& rc) {
  rc = BAD_PARAMETER;
  return nullptr;
}

std::unique_ptr<DataLink> DataTransport::subscribeSource(InPortBase&, const std::string&,
                                                         const coil::Properties&,
                                                         const ConnectorProfile&,
                                                         std::function<void()>,
                                                         ReturnCode_t& rc) {
  rc = BAD_PARAMETER;
  return nullptr;
}

void registerTransport(const std::string& interface_type, TransportFactory factory) {
  Registry& r = registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  for (auto& [type, made] : r.transports) {
    if (type == interface_type) {
      // A second registration of a type replaces its factory in place, so a type is listed once
      // and keeps its first position.
      made = factory;
      return;
    }
  }
  r.transports.emplace_back(interface_type, factory);
}

std::vector<std::pair<std::string, TransportFactory> > registeredTransports() {
  Registry& r = registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  return r.transports;
}

std::shared_ptr<Hooks> startNetwork(Manager& manager) {
  Registry& r = registry();
  NetworkFactory factory;
  {
    std::lock_guard<std::mutex> lock(r.mutex);
    if (r.live || r.network == nullptr) {
      return r.live;
    }
    factory = r.network;
  }
  std::shared_ptr<Hooks> made = factory(manager);
  std::lock_guard<std::mutex> lock(r.mutex);
  // A null result leaves live empty, so a later start tries the factory again.
  r.live = made;
  return made;
}

void stopNetwork() {
  Registry& r = registry();
  std::shared_ptr<Hooks> live;
  {
    std::lock_guard<std::mutex> lock(r.mutex);
    // The move empties live under the lock, so liveNetwork returns null while stop runs and a
    // second stopNetwork finds nothing to do.
    live = std::move(r.live);
  }
  if (live) {
    live->stop();
  }
}

std::shared_ptr<Hooks> liveNetwork() {
  Registry& r = registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  return r.live;
}

std::shared_ptr<Hooks> network() {
  // Called with the registry unlocked, because starting a manager goes through startNetwork, which
  // takes the same non-recursive mutex.
  Manager::instance();
  return liveNetwork();
}

}  // namespace detail
}  // namespace RTC
