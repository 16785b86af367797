// What the tests of data connections with another process share: an Echo
// (Echo.h) in a manager process of its own (echo_host, triggered context,
// loopback, 2 s call bound), ports found by name, and connector profiles
// made as a tool makes them.
#ifndef TESTS_CORBA_ECHOPEER_H
#define TESTS_CORBA_ECHOPEER_H

#include <signal.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <rtm/Manager.h>
#include <rtm/idl/OpenRTMSkel.h>

#include "ChildProcess.h"

using Props = std::vector<std::pair<std::string, std::string>>;

struct EchoPeer {
  std::unique_ptr<ChildProcess> child;
  RTC::RTObject_var comp;
  OpenRTM::ExtTrigExecutionContextService_var ec;
};

// Starts echo_host (its path is ECHO_HOST) and activates its Echo0.
inline void startEcho(EchoPeer& peer) {
  peer.child = std::make_unique<ChildProcess>(
      std::vector<std::string>{ECHO_HOST, "-f", "/dev/null", "-o", "corba.endpoints:127.0.0.1:",
                               "-o", "naming.enable:NO", "-o",
                               "exec_cxt.periodic.type:SynchExtTriggerEC", "-o",
                               "corba.args:-ORBclientCallTimeOutPeriod 2000"},
      SIGTERM);
  const std::string line = peer.child->readLine();
  ASSERT_EQ(line.compare(0, 6, "ready "), 0) << line << peer.child->stderrText();
  CORBA::Object_var obj =
      RTC::Manager::instance().getORB()->string_to_object(line.substr(6).c_str());
  peer.comp = RTC::RTObject::_narrow(obj.in());
  RTC::ExecutionContextList_var owned = peer.comp->get_owned_contexts();
  peer.ec = OpenRTM::ExtTrigExecutionContextService::_narrow(owned[0]);
  ASSERT_EQ(peer.ec->activate_component(peer.comp.in()), RTC::RTC_OK);
  peer.ec->tick();
}

// The port "<instance>.<name>" of comp, or nil.
inline RTC::PortService_ptr portOf(RTC::RTObject_ptr comp, const std::string& name) {
  RTC::ComponentProfile_var profile = comp->get_component_profile();
  RTC::PortServiceList_var ports = comp->get_ports();
  const std::string wanted = std::string(profile->instance_name) + "." + name;
  for (CORBA::ULong i = 0; i < ports->length(); ++i) {
    RTC::PortProfile_var p = ports[i]->get_port_profile();
    if (wanted == static_cast<const char*>(p->name)) {
      return RTC::PortService::_duplicate(ports[i]);
    }
  }
  return RTC::PortService::_nil();
}

// A data connector of [first, second] with the properties extra, and
// push, flush and interface_type where extra names none.
inline RTC::ConnectorProfile dataProfile(RTC::PortService_ptr first, RTC::PortService_ptr second,
                                         const char* interface_type, Props extra = {}) {
  RTC::ConnectorProfile cp;
  cp.name = CORBA::string_dup("test");
  cp.connector_id = CORBA::string_dup("");
  cp.ports.length(2);
  cp.ports[0] = RTC::PortService::_duplicate(first);
  cp.ports[1] = RTC::PortService::_duplicate(second);
  const Props defaults = {{"dataport.dataflow_type", "push"},
                          {"dataport.interface_type", interface_type},
                          {"dataport.subscription_type", "flush"}};
  for (const auto& entry : defaults) {
    bool named = false;
    for (const auto& given : extra) {
      named = named || given.first == entry.first;
    }
    if (!named) {
      extra.push_back(entry);
    }
  }
  cp.properties.length(static_cast<CORBA::ULong>(extra.size()));
  for (CORBA::ULong i = 0; i < cp.properties.length(); ++i) {
    cp.properties[i].name = CORBA::string_dup(extra[i].first.c_str());
    cp.properties[i].value <<= extra[i].second.c_str();
  }
  return cp;
}

#endif
