// The object adapter of the manager's process: it activates each component,
// its owned execution context, its ports and its configuration as CORBA
// objects on the root POA, finds the core object behind a reference of this
// process, and carries out exit requests on a thread of its own.
#ifndef RTM_BUNDLED_CORBA_ADAPTER_H
#define RTM_BUNDLED_CORBA_ADAPTER_H

#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <coil/Properties.h>
#include <rtm/RTC.h>

#include "Hooks.h"

namespace RTC {

class ExecutionContextBase;
class Manager;
class PortBase;
class RTObject_impl;

namespace detail {
namespace corba {

class Adapter {
 public:
  Adapter(Manager& manager, Hooks& network);
  ~Adapter();
  Adapter(const Adapter&) = delete;
  Adapter& operator=(const Adapter&) = delete;

  Manager& manager() { return m_manager; }
  // The network the adapter is part of (its servants and transports).
  Hooks& network() { return m_network; }
  PortableServer::POA_ptr poa() { return m_poa.in(); }

  // Activates comp and its owned context, and sets their references.
  void activate(RTObject_impl* comp);
  // Deactivates every object of comp and waits (bounded) for their calls.
  void retire(RTObject_impl* comp);

  // The component or context of this process behind ref; null when ref is
  // nil, of another process or not one of these.
  RTObject_impl* localComponent(CORBA::Object_ptr ref);
  ExecutionContextBase* localContext(CORBA::Object_ptr ref);
  // The port of this process behind ref (and its owner); null otherwise.
  PortBase* localPort(CORBA::Object_ptr ref, RTObject_impl** owner);

  // A new reference to port (owned by comp), activated on first use.
  PortService_ptr portRef(RTObject_impl* comp, PortBase* port);
  // New references to every port of comp, in registration order; empty
  // when comp is not active here.
  PortServiceList* portRefs(RTObject_impl* comp);
  // A new reference to comp's configuration object, activated on first use.
  SDOPackage::Configuration_ptr configurationRef(RTObject_impl* comp);

  // Joins two ports of this process through the core, once per pair however
  // many connectors name them (data ports with each side's view of cp);
  // false when the core refuses them.
  bool link(PortBase* a, PortBase* b, const ConnectorProfile& cp);
  // Ends one such use of the pair; the last one disconnects them. A pair
  // with a port that is gone is only forgotten.
  void unlink(PortBase* a, PortBase* b);

  // Asks for comp to be deleted on the adapter's thread; false when it is
  // being deleted already. The process shuts down once no component is left.
  bool requestExit(RTObject_impl* comp);
  // Runs job on the exit thread; dropped once stopExits has begun.
  void post(std::function<void()> job);
  // Joins the exit thread; requests afterwards are refused.
  void stopExits();

 private:
  struct Object {
    PortableServer::ServantBase* servant = nullptr;
    // The adapter made the servant and deletes it with the object; a
    // component, its own servant, is deleted through its factory.
    bool owned = true;
    std::string oid;
    CORBA::Object_var ref;
    // Object ids are only unique within one process, so a match of id is
    // confirmed by comparing the whole reference.
    bool designatedBy(const std::string& id, CORBA::Object_ptr other) const {
      return oid == id && other->_is_equivalent(ref.in());
    }
  };
  struct Record {
    Object component;
    Object context;
    Object configuration;
    std::map<PortBase*, Object> ports;
    bool exiting = false;
  };

  Object activateServant(PortableServer::ServantBase* servant);
  // The component as its own servant; one active already (its own _this()
  // activates it implicitly) keeps its object.
  Object activateComponent(RTObject_impl* comp);
  void deactivate(const Object& object);
  std::string idOf(CORBA::Object_ptr ref);
  void runExits();

  Manager& m_manager;
  Hooks& m_network;
  PortableServer::POA_var m_poa;
  std::mutex m_mutex;  // guards everything below
  std::map<RTObject_impl*, Record> m_records;
  std::map<std::pair<PortBase*, PortBase*>, int> m_links;
  std::vector<std::string> m_exits;
  std::vector<std::function<void()> > m_jobs;
  bool m_stopping = false;
  std::condition_variable m_exitRequested;
  std::thread m_exitThread;
};

// Connects a and b through RTC::PortService::connect on a's object, as
// Hooks::connectThroughObjects describes (Preconnect.cpp).
bool connectThroughObjects(Adapter& adapter, PortBase& a, PortBase& b,
                           const coil::Properties& props);

}  // namespace corba
}  // namespace detail
}  // namespace RTC

#endif
