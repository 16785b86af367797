/*
 * Passes component events on to the object adapter and the naming service, and wraps the ORB and
 * POA calls that other code makes through the Hooks interface. A call that needs the adapter or
 * the naming service takes a shared copy of the pointer under m_mutex and then works without the
 * lock, so a slow server call does not hold up stop(). Once stop() has moved both pointers out,
 * such calls do nothing or give a null, empty or false result. The ORB, the POA and the transports
 * stay until destruction.
 */
#include "corba/Network.h"

#include <utility>

#include <rtm/Manager.h>

#include "corba/Adapter.h"
#include "corba/Naming.h"

namespace RTC {
namespace detail {
namespace corba {
std::shared_ptr<Hooks> makeNetwork(Manager& manager) {
  if (CORBA::is_nil(manager.getPOA())) {
    return nullptr;
  }
  return std::make_shared<Network>(manager);
}

Network::Network(Manager& manager)
    : m_orb(CORBA::ORB::_duplicate(manager.getORB())),
      m_poa(PortableServer::POA::_duplicate(manager.getPOA())) {
  // The factories run before the adapter and the naming service are made, so a transport cannot
  // reach either of them from its constructor.
  for (auto& [type, factory] : registeredTransports()) {
    m_transports[type] = factory(*this);
  }
  m_adapter = std::make_shared<Adapter>(manager, *this);
  m_naming = std::make_shared<Naming>(manager);
}

Network::~Network() { stop(); }

std::shared_ptr<Adapter> Network::adapter() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_adapter;
}

std::shared_ptr<Naming> Network::naming() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_naming;
}

void Network::componentCreated(RTObject_impl* comp) {
  if (std::shared_ptr<Adapter> a = adapter()) {
    a->activate(comp);
  }
}

void Network::componentInitialized(RTObject_impl* comp) {
  if (std::shared_ptr<Naming> n = naming()) {
    n->bind(comp);
  }
}

void Network::componentRetiring(RTObject_impl* comp) {
  std::shared_ptr<Adapter> a = adapter();
  // The names go first, so that servers stop handing out the reference before the adapter retires
  // the component behind it.
  if (std::shared_ptr<Naming> n = naming()) {
    n->unbind(comp);
  }
  if (a) {
    a->retire(comp);
  }
}

bool Network::connectThroughObjects(PortBase& a, PortBase& b, const coil::Properties& props) {
  std::shared_ptr<Adapter> adapter_now = adapter();
  return adapter_now && corba::connectThroughObjects(*adapter_now, a, b, props);
}

std::string Network::publishName(const std::string& url, CORBA::Object_ptr ref) {
  return publishUnder(m_orb.in(), url, ref);
}

void Network::shutdownStarting() {
  std::shared_ptr<Adapter> a = adapter();
  std::shared_ptr<Naming> n = naming();
  // Both objects stay in place here, so calls are still served until stop().
  if (a) {
    a->stopExits();
  }
  if (n) {
    n->stopUpdates();
  }
}

void Network::stop() {
  std::shared_ptr<Adapter> a;
  std::shared_ptr<Naming> n;
  {
    // Moved out under the lock but released after it, so neither destructor is started here with
    // m_mutex held. A thread still using a copy puts the destruction off until it lets go. A
    // second call, such as the destructor's, finds both null.
    std::lock_guard<std::mutex> lock(m_mutex);
    a = std::move(m_adapter);
    n = std::move(m_naming);
  }
  n.reset();
  a.reset();
}

CORBA::Object_ptr Network::reserveObject(const char* repository_id) {
  // The reference has no servant yet; activate(ref, servant) later puts one under the same object
  // id, so the reference can be handed out beforehand.
  return m_poa->create_reference(repository_id);
}

void Network::activate(CORBA::Object_ptr ref, PortableServer::ServantBase* servant) {
  PortableServer::ObjectId_var oid = m_poa->reference_to_id(ref);
  m_poa->activate_object_with_id(oid.in(), servant);
}

CORBA::Object_ptr Network::activate(PortableServer::ServantBase* servant) {
  PortableServer::ObjectId_var oid = m_poa->activate_object(servant);
  return m_poa->id_to_reference(oid.in());
}

void Network::deactivate(CORBA::Object_ptr ref) {
  PortableServer::ObjectId_var oid = m_poa->reference_to_id(ref);
  m_poa->deactivate_object(oid.in());
}

CORBA::Object_ptr Network::resolve(const std::string& ref) {
  return m_orb->string_to_object(ref.c_str());
}

std::string Network::referenceString(CORBA::Object_ptr ref) {
  CORBA::String_var text = m_orb->object_to_string(ref);
  return text.in();
}

DataTransport* Network::transport(const std::string& interface_type) {
  auto it = m_transports.find(interface_type);
  // m_transports keeps ownership, and it is filled only in the constructor, so it is read without
  // the lock.
  return it == m_transports.end() ? nullptr : it->second.get();
}

PortServiceList* Network::portReferences(RTObject_impl* comp) {
  std::shared_ptr<Adapter> a = adapter();
  // The caller owns the list. After stop() it is a new empty one, because a CORBA operation may
  // not return a null sequence.
  return a ? a->portRefs(comp) : new PortServiceList;
}

SDOPackage::Configuration_ptr Network::configurationReference(RTObject_impl* comp) {
  std::shared_ptr<Adapter> a = adapter();
  return a ? a->configurationRef(comp) : SDOPackage::Configuration::_nil();
}

bool Network::requestExit(RTObject_impl* comp) {
  std::shared_ptr<Adapter> a = adapter();
  return a && a->requestExit(comp);
}

ExecutionContextBase* Network::localContext(CORBA::Object_ptr ref) {
  std::shared_ptr<Adapter> a = adapter();
  return a ? a->localContext(ref) : nullptr;
}

}  // namespace corba
}  // namespace detail
}  // namespace RTC
