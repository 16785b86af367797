// Connecting two ports of this process through their objects, as a
// preconnect entry asks: the connector profile a tool would give, passed to
// the first port's connect.
#include <iostream>
#include <string>

#include <coil/Properties.h>
#include <rtm/PortBase.h>
#include <rtm/RTObject.h>

#include "corba/Adapter.h"
#include "corba/Servants.h"

namespace RTC {
namespace detail {
namespace corba {

// Builds a two-port ConnectorProfile from the ports' references and the given properties, then
// calls connect on the object of a. False means no attempt was made, because a port has no owner
// or its reference is nil. True means only that connect was tried: a refusal or a CORBA exception
// still gives true.
bool connectThroughObjects(Adapter& adapter, PortBase& a, PortBase& b,
                           const coil::Properties& props) {
  if (a.getOwner() == nullptr || b.getOwner() == nullptr) {
    return false;
  }
  PortService_var first = adapter.portRef(a.getOwner(), &a);
  PortService_var second = adapter.portRef(b.getOwner(), &b);
  if (CORBA::is_nil(first.in()) || CORBA::is_nil(second.in())) {
    return false;
  }
  ConnectorProfile cp;
  std::string a_name = std::string(a.getOwner()->getInstanceName()) + "." + a.getName();
  std::string b_name = std::string(b.getOwner()->getInstanceName()) + "." + b.getName();
  cp.name = CORBA::string_dup((a_name + "_" + b_name).c_str());
  cp.connector_id = CORBA::string_dup("");
  cp.ports.length(2);
  // _retn hands the reference over to the sequence, so it is not released twice. It leaves first
  // nil, which is why connect is called through cp.ports[0] below.
  cp.ports[0] = first._retn();
  cp.ports[1] = second._retn();
  bool data = a.kind() != PortKind::Service;
  coil::Properties given;
  for (const std::string& key : props.propertyNames()) {
    bool prefixed = key.compare(0, 9, "dataport.") == 0;
    // For data ports "interface_type" becomes "dataport.interface_type", while a key that already
    // starts with "dataport." is kept. Service port keys pass unchanged.
    given.setProperty(data && !prefixed ? "dataport." + key : key, props.getProperty(key));
  }
  if (data) {
    const char* const defaults[][2] = {{"dataport.interface_type", "corba_cdr"},
                                       {"dataport.dataflow_type", "push"},
                                       {"dataport.subscription_type", "flush"}};
    // Runs after the copy, so a default fills only a key that is absent or empty; a given
    // dataflow_type of "pull" stays.
    for (const auto& d : defaults) {
      if (given.getProperty(d[0]).empty()) {
        given.setProperty(d[0], d[1]);
      }
    }
  }
  for (const std::string& key : given.propertyNames()) {
    appendString(cp.properties, key, given.getProperty(key));
  }
  try {
    // RTC_ERROR: the core refused the pair, and said so.
    ReturnCode_t rc = cp.ports[0]->connect(cp);
    if (rc != RTC_OK && rc != RTC_ERROR) {
      std::cerr << "cannot connect " << a_name << " and " << b_name << ": " << toString(rc)
                << std::endl;
    }
  } catch (const CORBA::Exception& e) {
    std::cerr << "cannot connect " << a_name << " and " << b_name << ": " << e._name() << std::endl;
  }
  return true;
}

}  // namespace corba
}  // namespace detail
}  // namespace RTC
