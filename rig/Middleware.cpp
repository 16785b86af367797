#include "Middleware.h"

#include <rtm/CorbaPort.h>

#include <algorithm>
#include <stdexcept>

namespace rig {
namespace {

void appendString(SDOPackage::NVList& list, const char* name, const std::string& value) {
  const CORBA::ULong n = list.length();
  list.length(n + 1);
  list[n].name = name;
  list[n].value <<= value.c_str();
}

// Returns the port service of owner's port called name (its profile name is
// "<instance>.<name>"). Throws std::runtime_error when there is none.
RTC::PortService_ptr portService(RTC::RTObject_impl& owner, const char* name) {
  const std::string wanted = std::string(owner.getInstanceName()) + "." + name;
  RTC::RTObject_var self = owner.getObjRef();
  RTC::PortServiceList_var ports = self->get_ports();
  for (CORBA::ULong i = 0; i < ports->length(); ++i) {
    RTC::PortProfile_var profile = ports[i]->get_port_profile();
    if (wanted == static_cast<const char*>(profile->name)) {
      return RTC::PortService::_duplicate(ports[i]);
    }
  }
  throw std::runtime_error(std::string(owner.getInstanceName()) + " has no port " + name);
}

}  // namespace

Middleware::Middleware(RTC::RTObject_impl& component, RTC::RTObject_impl& peer,
                       const std::string& contextType)
    : m_component(component), m_peer(peer), m_self(component.getObjRef()) {
  RTC::ExecutionContextList_var owned = component.get_owned_contexts();
  if (CORBA::is_nil(m_self.in()) || owned->length() != 1) {
    throw std::runtime_error("the component has no execution context of its own");
  }
  m_context = OpenRTM::ExtTrigExecutionContextService::_narrow(owned[0]);
  // Bundled runtime only: the kind of the context.
  m_base = component.getExecutionContextBase(0);
  if (CORBA::is_nil(m_context.in()) || m_base == nullptr) {
    throw std::runtime_error("the component's execution context cannot be triggered");
  }
  if (m_base->kind() != contextType) {
    throw std::runtime_error("the component's execution context is " + m_base->kind() +
                             ", not " + contextType);
  }
}

RTC::ReturnCode_t Middleware::activate() {
  return carryOut(m_context->activate_component(m_self.in()));
}

RTC::ReturnCode_t Middleware::deactivate() {
  return carryOut(m_base->deactivate_component(&m_component));
}

RTC::ReturnCode_t Middleware::reset() {
  return carryOut(m_base->reset_component(&m_component));
}

RTC::ReturnCode_t Middleware::carryOut(RTC::ReturnCode_t rc) {
  if (rc == RTC::RTC_OK) {
    tick();
  }
  return rc;
}

void Middleware::tick() { m_context->tick(); }

RTC::LifeCycleState Middleware::state() {
  return m_context->get_component_state(m_self.in());
}

void Middleware::connect(const char* ours, const char* theirs, std::size_t bufferLength) {
  RTC::ConnectorProfile profile;
  profile.name = (std::string(ours) + "_" + theirs).c_str();
  profile.connector_id = "";
  profile.ports.length(2);
  profile.ports[0] = portService(m_peer, ours);
  profile.ports[1] = portService(m_component, theirs);
  appendString(profile.properties, "dataport.interface_type", "corba_cdr");
  appendString(profile.properties, "dataport.dataflow_type", "push");
  appendString(profile.properties, "dataport.subscription_type", "flush");
  if (bufferLength != 0) {
    appendString(profile.properties, "dataport.buffer.length", std::to_string(bufferLength));
  }
  RTC::PortService_var port = RTC::PortService::_duplicate(profile.ports[0]);
  const RTC::ReturnCode_t rc = port->connect(profile);
  if (rc != RTC::RTC_OK) {
    throw std::runtime_error(std::string("cannot connect ") + ours + " and " + theirs);
  }
  m_connections.push_back(
      {ours, theirs, port, static_cast<const char*>(profile.connector_id)});
}

void Middleware::disconnect(const char* ours, const char* theirs) {
  const auto found = std::find_if(m_connections.begin(), m_connections.end(),
                                  [&](const Connection& c) {
                                    return c.ours == ours && c.theirs == theirs;
                                  });
  if (found == m_connections.end()) {
    return;
  }
  found->port->disconnect(found->id.c_str());
  m_connections.erase(found);
}

void Middleware::disconnectAll() {
  for (const Connection& c : m_connections) {
    c.port->disconnect(c.id.c_str());
  }
  m_connections.clear();
}

bool Middleware::bindConsumer(const char* port, const char* instance,
                              CORBA::Object_ptr obj) {
  auto* service = dynamic_cast<RTC::CorbaPort*>(m_component.findPort(port));
  if (service == nullptr) {
    return false;
  }
  if (CORBA::is_nil(obj)) {
    service->unbindConsumer(instance);
    return true;
  }
  return service->bindConsumer(instance, obj);
}

}  // namespace rig
