#include "Middleware.h"

#include <rtm/CorbaPort.h>

#include <algorithm>
#include <stdexcept>

namespace rig {

Middleware::Middleware(RTC::RTObject_impl& component, const std::string& contextType)
    : m_component(component), m_context(component.getExecutionContextBase(0)) {
  if (m_context == nullptr) {
    throw std::runtime_error("the component has no execution context");
  }
  if (m_context->kind() != contextType) {
    throw std::runtime_error("the component's execution context is " + m_context->kind() +
                             ", not " + contextType);
  }
}

RTC::ReturnCode_t Middleware::activate() {
  return carryOut(m_context->activate_component(&m_component));
}

RTC::ReturnCode_t Middleware::deactivate() {
  return carryOut(m_context->deactivate_component(&m_component));
}

RTC::ReturnCode_t Middleware::reset() {
  return carryOut(m_context->reset_component(&m_component));
}

RTC::ReturnCode_t Middleware::carryOut(RTC::ReturnCode_t rc) {
  if (rc == RTC::RTC_OK) {
    m_context->tick();
  }
  return rc;
}

void Middleware::tick() { m_context->tick(); }

RTC::LifeCycleState Middleware::state() {
  return m_context->get_component_state(&m_component);
}

void Middleware::connect(RTC::PortBase& ours, const char* theirs, std::size_t bufferLength) {
  RTC::PortBase& port = portOf(theirs);
  coil::Properties props;
  if (bufferLength != 0) {
    props.setProperty("buffer.length", std::to_string(bufferLength));
  }
  if (!RTC::connectPorts(ours, port, props)) {
    throw std::runtime_error(std::string("cannot connect ") + ours.getName() + " and " +
                             theirs);
  }
  m_connections.push_back({&ours, &port});
}

void Middleware::disconnect(RTC::PortBase& ours, const char* theirs) {
  const RTC::PortBase* port = &portOf(theirs);
  const auto found = std::find_if(m_connections.begin(), m_connections.end(),
                                  [&](const Connection& c) {
                                    return c.ours == &ours && c.theirs == port;
                                  });
  if (found == m_connections.end()) {
    return;
  }
  RTC::disconnectPorts(*found->ours, *found->theirs);
  m_connections.erase(found);
}

void Middleware::disconnectAll() {
  for (const Connection& c : m_connections) {
    RTC::disconnectPorts(*c.ours, *c.theirs);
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

RTC::PortBase& Middleware::portOf(const char* name) {
  RTC::PortBase* port = m_component.findPort(name);
  if (port == nullptr) {
    throw std::runtime_error(std::string("the component has no port ") + name);
  }
  return *port;
}

}  // namespace rig
