// Thin servants for the RTC interfaces. Each checks its arguments, calls the
// core (ExecutionContextBase, the ports) and translates the result; state
// and rules stay in the core. A component is its own servant
// (RTObject_impl, src/ComponentObject.cpp), which reaches the adapter
// through the seam. Exceptions of the core never leave a servant: they
// become return codes.
#ifndef RTM_BUNDLED_CORBA_SERVANTS_H
#define RTM_BUNDLED_CORBA_SERVANTS_H

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <coil/Properties.h>
#include <rtm/PortBase.h>
#include <rtm/RTC.h>

#include "Transport.h"

namespace RTC {

class ExecutionContextBase;
class PortBase;
class RTObject_impl;

namespace detail {
namespace corba {

class Adapter;

// Appends name -> value (a string any) to list.
void appendString(SDOPackage::NVList& list, const std::string& name, const std::string& value);
// The string value of name in list, or def when it is absent or no string.
std::string findString(const SDOPackage::NVList& list, const std::string& name,
                       const std::string& def = "");
// The first token of a comma-separated list, blanks removed, lower case.
std::string firstToken(const std::string& list);
// A data port's view of a connector's properties: "dataport." removed, and
// the keys under "dataport.inport." or "dataport.outport." overriding the
// general ones for that side.
coil::Properties connectionProperties(const SDOPackage::NVList& list, PortKind kind);
bool isDataPort(PortKind kind);

// A component's configuration sets, served as a 1.1 component serves them
// (ConfigurationServant.cpp). Every operation runs under the component's
// callback lock, so that a set changes only between its callbacks.
class ConfigurationServant : public virtual POA_SDOPackage::Configuration {
 public:
  explicit ConfigurationServant(RTObject_impl* comp) : m_comp(comp) {}

  CORBA::Boolean set_device_profile(const SDOPackage::DeviceProfile& dProfile) override;
  CORBA::Boolean add_service_profile(const SDOPackage::ServiceProfile& sProfile) override;
  CORBA::Boolean add_organization(SDOPackage::Organization_ptr organization_object) override;
  CORBA::Boolean remove_service_profile(const char* id) override;
  CORBA::Boolean remove_organization(const char* organization_id) override;
  SDOPackage::ParameterList* get_configuration_parameters() override;
  SDOPackage::NVList* get_configuration_parameter_values() override;
  CORBA::Any* get_configuration_parameter_value(const char* name) override;
  CORBA::Boolean set_configuration_parameter(const char* name, const CORBA::Any& value) override;
  SDOPackage::ConfigurationSetList* get_configuration_sets() override;
  SDOPackage::ConfigurationSet* get_configuration_set(const char* config_id) override;
  CORBA::Boolean set_configuration_set_values(
      const SDOPackage::ConfigurationSet& configuration_set) override;
  SDOPackage::ConfigurationSet* get_active_configuration_set() override;
  CORBA::Boolean add_configuration_set(
      const SDOPackage::ConfigurationSet& configuration_set) override;
  CORBA::Boolean remove_configuration_set(const char* config_id) override;
  CORBA::Boolean activate_configuration_set(const char* config_id) override;

 private:
  RTObject_impl* m_comp;
};

// An execution context of any kind, as OpenRTM::ExtTrigExecutionContextService.
// deactivate_component and reset_component wait for the transition (a
// triggered context needs a tick from another caller meanwhile), as long as
// 10000 / rate seconds but at most kTransitionWaitLimit.
class ContextServant : public virtual POA_OpenRTM::ExtTrigExecutionContextService {
 public:
  static constexpr std::chrono::milliseconds kTransitionWaitLimit{10000};

  ContextServant(Adapter& adapter, ExecutionContextBase* ec, RTObject_impl* owner);

  CORBA::Boolean is_running() override;
  ReturnCode_t start() override;
  ReturnCode_t stop() override;
  CORBA::Double get_rate() override;
  ReturnCode_t set_rate(CORBA::Double rate) override;
  ReturnCode_t add_component(LightweightRTObject_ptr comp) override;
  ReturnCode_t remove_component(LightweightRTObject_ptr comp) override;
  ReturnCode_t activate_component(LightweightRTObject_ptr comp) override;
  ReturnCode_t deactivate_component(LightweightRTObject_ptr comp) override;
  ReturnCode_t reset_component(LightweightRTObject_ptr comp) override;
  LifeCycleState get_component_state(LightweightRTObject_ptr comp) override;
  ExecutionKind get_kind() override;
  ExecutionContextProfile* get_profile() override;
  void tick() override;

 private:
  // The participant behind comp, or null.
  RTObject_impl* participant(LightweightRTObject_ptr comp);
  std::chrono::milliseconds transitionWait();

  Adapter& m_adapter;
  ExecutionContextBase* m_ec;
  RTObject_impl* m_owner;
};

// A port of any kind, as RTC::PortService, with the connect sequence of the
// RTC interfaces: connect hands the profile to the first port's
// notify_connect, and each port publishes, forwards to the next port,
// subscribes and stores. Two ports of this process are joined by the core's
// connectPorts, once per pair, by the later of the two in the profile. With
// a port of another process, data ports connect through the transport of
// their interface_type (push) and service ports bind their consumers from the providers' entries.
class PortServant : public virtual POA_RTC::PortService {
 public:
  PortServant(Adapter& adapter, RTObject_impl* owner, PortBase* port);

  PortProfile* get_port_profile() override;
  ConnectorProfileList* get_connector_profiles() override;
  ConnectorProfile* get_connector_profile(const char* connector_id) override;
  ReturnCode_t connect(ConnectorProfile& connector_profile) override;
  ReturnCode_t disconnect(const char* connector_id) override;
  ReturnCode_t disconnect_all() override;
  ReturnCode_t notify_connect(ConnectorProfile& connector_profile) override;
  ReturnCode_t notify_disconnect(const char* connector_id) override;

  // Drops every core link of this port (its owner is going).
  void dropLinks();

 private:
  PortBase* port();
  // Copies the stored connector of that id into cp; false when there is none.
  bool storedConnector(const char* connector_id, ConnectorProfile& cp);
  // Disconnects stored connectors one of whose ports is gone.
  void dropDeadConnectors();
  ReturnCode_t publish(ConnectorProfile& cp);
  ReturnCode_t subscribe(const ConnectorProfile& cp, CORBA::ULong self);
  // True when cp lists a port that is neither this one nor of this process.
  bool hasForeignPeer(const ConnectorProfile& cp);
  // The transport of props' interface_type; null when none serves it.
  DataTransport* transportOf(const coil::Properties& props);
  ReturnCode_t publishData(ConnectorProfile& cp);
  ReturnCode_t subscribeData(const ConnectorProfile& cp, const coil::Properties& props);
  ReturnCode_t subscribeConsumers(const ConnectorProfile& cp);
  // Replaces (or with null removes) the data link of connector id.
  void setDataLink(const std::string& id, std::unique_ptr<DataLink> link);
  void unsubscribe(const std::string& id);
  // True, after one line on standard error, when cp lists a port more than
  // once; operation names the refused call.
  bool refusedAsRepeating(const ConnectorProfile& cp, const char* operation);
  // The index of this port in cp.ports, or -1.
  CORBA::Long indexIn(const ConnectorProfile& cp);

  Adapter& m_adapter;
  RTObject_impl* m_owner;
  PortBase* m_port;
  std::string m_name;
  std::mutex m_mutex;  // guards the two below
  std::vector<ConnectorProfile> m_connectors;
  // Per connector id, the local peers this port joined through the core.
  std::map<std::string, std::vector<PortBase*> > m_links;
  // Per connector id, the connection with a port of another process.
  std::map<std::string, std::unique_ptr<DataLink> > m_dataLinks;
  // Per connector id, the consumers it bound from a provider's entries.
  std::map<std::string, std::vector<std::string> > m_boundConsumers;
};

}  // namespace corba
}  // namespace detail
}  // namespace RTC

#endif
