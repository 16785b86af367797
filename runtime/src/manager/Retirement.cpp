// Taking components down: their contexts, their callbacks, and the servants
// of their providers, which must be idle before the component (their owner)
// is deleted.
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <rtm/CorbaPort.h>
#include <rtm/ExecutionContextBase.h>
#include <rtm/RTObject.h>

#include "Hooks.h"
#include "Log.h"
#include "ManagerImpl.h"

namespace RTC {
namespace {

// The longest a component's deletion waits for calls still running in the
// servants of its providers.
constexpr std::chrono::seconds kServantCallWait(5);

// Waits until the object oid is out of poa's active object map, which a
// deactivated object leaves when its last call has returned; false when
// deadline passes first.
bool awaitIdle(PortableServer::POA_ptr poa, const PortableServer::ObjectId& oid,
               std::chrono::steady_clock::time_point deadline) {
  for (;;) {
    try {
      poa->id_to_servant(oid);
    } catch (const PortableServer::POA::ObjectNotActive&) {
      return true;
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

// Takes the providers of one service port off poa and waits (until
// deadline) for their servants to be idle. A call still running then is
// logged.
void retireProviders(const std::string& owner, CorbaPort& service, PortableServer::POA_ptr poa,
                     std::chrono::steady_clock::time_point deadline) {
  service.deactivateInterfaces();
  for (const CorbaPort::InterfaceInfo& info : service.interfaces()) {
    if (!info.provided) {
      continue;
    }
    try {
      CORBA::Object_var ref = service.providerReference(info.instance_name.c_str());
      PortableServer::ObjectId_var oid = poa->reference_to_id(ref.in());
      if (!awaitIdle(poa, oid.in(), deadline)) {
        detail::log(detail::LogLevel::Warn, owner + ": a call in provider " + info.instance_name +
                                                " still runs at its deletion");
      }
    } catch (const CORBA::Exception& e) {
      detail::log(detail::LogLevel::Warn,
                  owner + ": provider " + info.instance_name + ": " + e._name());
    }
  }
}

// Retires the providers of every service port of comp (at most
// kServantCallWait for all): the servants are members of comp, deleted with
// it.
void retireServants(RTObject_impl* comp, PortableServer::POA_ptr poa) {
  if (CORBA::is_nil(poa)) {
    return;
  }
  auto deadline = std::chrono::steady_clock::now() + kServantCallWait;
  for (PortBase* port : comp->getPorts()) {
    if (CorbaPort* service = dynamic_cast<CorbaPort*>(port)) {
      retireProviders(comp->getInstanceName(), *service, poa, deadline);
    }
  }
}

void finalise(RTObject_impl* comp) {
  std::string name = comp->getInstanceName();
  try {
    if (comp->onFinalize() != RTC_OK) {
      detail::log(detail::LogLevel::Warn, name + ": onFinalize failed");
    }
  } catch (...) {
    detail::log(detail::LogLevel::Error, name + ": onFinalize threw");
  }
}

}  // namespace

void Manager::Impl::destroy(const Instance& inst) {
  RTObject_impl* comp = inst.comp;
  if (std::shared_ptr<detail::Hooks> network = detail::liveNetwork()) {
    network->componentRetiring(comp);
  }
  ExecutionContextBase* owned = comp->getExecutionContextBase(0);
  std::vector<ExecutionContextBase*> contexts = comp->getParticipatingContexts();
  if (owned != nullptr) {
    contexts.insert(contexts.begin(), owned);
  }
  for (ExecutionContextBase* ec : contexts) {
    ec->deactivateNow(comp);
  }
  if (owned != nullptr) {
    // The context goes with its owner: the others it runs leave ACTIVE in
    // it first.
    for (RTObject_impl* other : owned->getComponents()) {
      if (other != comp) {
        owned->deactivateNow(other);
      }
    }
    owned->stop();
  }
  std::string name = comp->getInstanceName();
  finalise(comp);
  for (ExecutionContextBase* ec : contexts) {
    if (ec != owned) {
      ec->remove_component(comp);
    }
  }
  retireServants(comp, orb.poa.in());
  inst.factory->destroy(comp);
  detail::log(detail::LogLevel::Info, "deleted " + name);
}

void Manager::Impl::destroyAll() {
  std::vector<Instance> taken;
  {
    std::lock_guard<std::mutex> lock(mutex);
    taken.swap(instances);
  }
  for (const Instance& inst : taken) {
    ExecutionContextBase* owned = inst.comp->getExecutionContextBase(0);
    if (owned != nullptr) {
      owned->halt();
    }
  }
  for (const Instance& inst : taken) {
    destroy(inst);
  }
}

}  // namespace RTC
