// The base of every RT-component: its twelve lifecycle callbacks, its ports
// and its execution contexts.
//
// The manager creates a component through its factory, names it, gives it
// an execution context of its own (ec id 0), calls onInitialize and then
// starts the context (onStartup). At shutdown or deleteComponent it
// deactivates it, stops the context (onShutdown), calls onFinalize and
// deletes it through the factory. Every callback defaults to RTC_OK.
// Whoever deletes a component otherwise stops its contexts first: a context
// must not tick a component that is being destroyed.
//
// The component is its own CORBA servant (OpenRTM::DataFlowComponent and
// every interface it inherits): the manager activates it on its root POA
// right after the factory made it, before onInitialize, and that object is
// the one tools see. Code may call the operations of the RTC interfaces on
// the component itself (get_ports(), get_owned_contexts(), ...); answers
// that need the component's objects (its ports' references, its
// configuration object, exit) come from the manager's network, and a
// component that is no object (made without a manager, or retired) answers
// them with an empty list, a nil reference or PRECONDITION_NOT_MET.
#ifndef RTM_RTOBJECT_H
#define RTM_RTOBJECT_H

#include <memory>
#include <mutex>
#include <vector>

#include <coil/Properties.h>
#include <rtm/ConfigAdmin.h>
#include <rtm/RTC.h>

namespace RTC {

class ExecutionContextBase;
class InPortBase;
class Manager;
class OutPortBase;
class PortBase;
class RTObject_impl;

namespace detail {
std::recursive_mutex& callbackMutex(RTObject_impl& comp);
ConfigAdmin& configuration(RTObject_impl& comp);
}

class RTObject_impl : public virtual POA_OpenRTM::DataFlowComponent,
                      public virtual PortableServer::RefCountServantBase {
 public:
  explicit RTObject_impl(Manager* manager);
  virtual ~RTObject_impl();
  RTObject_impl(const RTObject_impl&) = delete;
  RTObject_impl& operator=(const RTObject_impl&) = delete;

  virtual ReturnCode_t onInitialize();
  virtual ReturnCode_t onFinalize();
  virtual ReturnCode_t onStartup(UniqueId exec_handle);
  virtual ReturnCode_t onShutdown(UniqueId exec_handle);
  virtual ReturnCode_t onActivated(UniqueId exec_handle);
  virtual ReturnCode_t onDeactivated(UniqueId exec_handle);
  virtual ReturnCode_t onExecute(UniqueId exec_handle);
  virtual ReturnCode_t onAborting(UniqueId exec_handle);
  virtual ReturnCode_t onError(UniqueId exec_handle);
  virtual ReturnCode_t onReset(UniqueId exec_handle);
  virtual ReturnCode_t onStateUpdate(UniqueId exec_handle);
  virtual ReturnCode_t onRateChanged(UniqueId exec_handle);

  // Register a port under its own name and make this component its owner.
  // Refuse (false) a port whose name is registered already, or a port owned
  // by another component. The port keeps the name it was constructed with;
  // a different name given here is only logged.
  bool addPort(PortBase& port);
  bool addInPort(const char* name, InPortBase& inport);
  bool addOutPort(const char* name, OutPortBase& outport);
  // Unregisters port; false when it is not registered here.
  bool removePort(PortBase& port);
  bool removeInPort(InPortBase& port);
  bool removeOutPort(OutPortBase& port);
  // OpenRTM-aist's older spellings of addPort, addInPort and addOutPort.
  void registerPort(PortBase& port);
  void registerInPort(const char* name, InPortBase& inport);
  void registerOutPort(const char* name, OutPortBase& outport);
  // Returns the registered ports in registration order.
  std::vector<PortBase*> getPorts() const;
  // Returns the registered port with that name, or null.
  PortBase* findPort(const char* name) const;

  const char* getInstanceName();
  void setInstanceName(const char* instance_name);
  const char* getTypeName();
  // The profile's description, version, vendor and category properties.
  const char* getDescription();
  const char* getVersion();
  const char* getVendor();
  const char* getCategory();
  // The instance's properties: the factory profile, instance_name and the
  // arguments given to createComponent.
  coil::Properties& getProperties();
  // Merges prop into the instance's properties.
  void setProperties(const coil::Properties& prop);

  // The component's object reference (a new one, which the caller
  // releases); nil until the manager has activated the component as a CORBA
  // object, and for a component made without a manager.
  RTObject_ptr getObjRef() const;
  // Sets the reference getObjRef returns (the manager's job).
  void setObjRef(RTObject_ptr rtobj);

  // Returns a new reference to the context with that id (0 for the owned
  // one, 1000 + n for the n-th context this component was added to); nil
  // for an unknown id or a context that is not a CORBA object.
  ExecutionContext_ptr getExecutionContext(UniqueId ec_id);
  // The rate of the context with that id (0.0 for an unknown id), and its
  // change (RTC_ERROR for an unknown id).
  double getExecutionRate(UniqueId ec_id);
  ReturnCode_t setExecutionRate(UniqueId ec_id, double rate);
  // Activates, deactivates or resets this component in the context with
  // that id, as that context's own calls do; RTC_ERROR for an unknown id.
  ReturnCode_t activate(UniqueId ec_id);
  ReturnCode_t deactivate(UniqueId ec_id);
  ReturnCode_t reset(UniqueId ec_id);
  // The operations of the RTC interfaces, as the component's object
  // answers them (the contexts as getExecutionContext gives them: the owned
  // one as a list of one, the ones the component was added to, the one of a
  // handle; the handle of a context, -1 when it is none of the component's).
  // ComponentAction and DataFlowComponentAction: the callbacks, an exception
  // counting as RTC_ERROR.
  ReturnCode_t on_initialize() override;
  ReturnCode_t on_finalize() override;
  ReturnCode_t on_startup(UniqueId exec_handle) override;
  ReturnCode_t on_shutdown(UniqueId exec_handle) override;
  ReturnCode_t on_activated(UniqueId exec_handle) override;
  ReturnCode_t on_deactivated(UniqueId exec_handle) override;
  ReturnCode_t on_aborting(UniqueId exec_handle) override;
  ReturnCode_t on_error(UniqueId exec_handle) override;
  ReturnCode_t on_reset(UniqueId exec_handle) override;
  ReturnCode_t on_execute(UniqueId exec_handle) override;
  ReturnCode_t on_state_update(UniqueId exec_handle) override;
  ReturnCode_t on_rate_changed(UniqueId exec_handle) override;
  // LightweightRTObject: initialize is RTC_OK (the manager initialised the
  // component), finalize PRECONDITION_NOT_MET (finalising is exit's), exit
  // asks the manager to delete the component (RTC_OK at once;
  // PRECONDITION_NOT_MET when it is being deleted already or is no object).
  ReturnCode_t initialize() override;
  ReturnCode_t finalize() override;
  CORBA::Boolean is_alive(ExecutionContext_ptr exec_context) override;
  ReturnCode_t exit() override;
  // Only a context of this process can run the component (-1 otherwise).
  ExecutionContextHandle_t attach_context(ExecutionContext_ptr exec_context) override;
  ReturnCode_t detach_context(ExecutionContextHandle_t exec_handle) override;
  ExecutionContext_ptr get_context(UniqueId exec_handle) override;
  ExecutionContextList* get_owned_contexts() override;
  ExecutionContextList* get_participating_contexts() override;
  UniqueId get_context_handle(ExecutionContext_ptr cxt) override;
  // RTObject: the profile (instance and type name, description, version,
  // vendor, category, the ports' profiles, every property as a string) and
  // the ports' references, in registration order.
  ComponentProfile* get_component_profile() override;
  PortServiceList* get_ports() override;
  // SDOSystemElement and SDO: a component without organizations, services
  // or status entries; get_sdo_id is the instance name, get_sdo_type the
  // description.
  SDOPackage::OrganizationList* get_owned_organizations() override;
  char* get_sdo_id() override;
  char* get_sdo_type() override;
  SDOPackage::DeviceProfile* get_device_profile() override;
  SDOPackage::ServiceProfileList* get_service_profiles() override;
  SDOPackage::ServiceProfile* get_service_profile(const char* id) override;
  SDOPackage::SDOService_ptr get_sdo_service(const char* id) override;
  SDOPackage::Configuration_ptr get_configuration() override;
  SDOPackage::Monitoring_ptr get_monitoring() override;
  SDOPackage::OrganizationList* get_organizations() override;
  SDOPackage::NVList* get_status_list() override;
  CORBA::Any* get_status(const char* nme) override;

  // The context object itself (bundled runtime only): as getExecutionContext,
  // or null.
  ExecutionContextBase* getExecutionContextBase(UniqueId ec_id);
  // Returns the contexts this component was added to besides its own, in
  // the order of their ids.
  std::vector<ExecutionContextBase*> getParticipatingContexts() const;
  // Hands the component the context it owns (the manager does this at
  // creation). The context is attached here and deleted with the component.
  void setOwnedExecutionContext(std::unique_ptr<ExecutionContextBase> ec);
  // Returns the id under which ec knows this component; false when ec is
  // not one of its contexts.
  bool getExecutionContextId(const ExecutionContextBase* ec, UniqueId& ec_id) const;

  // Writes the configuration set of that id into the bound variables now.
  void updateParameters(const char* config_set);

  // Configuration listeners, owned by the component when autoclean (see
  // rtm/ConfigurationListener.h).
  void addConfigurationParamListener(ConfigurationParamListenerType type,
                                     ConfigurationParamListener* listener, bool autoclean = true);
  void removeConfigurationParamListener(ConfigurationParamListenerType type,
                                        ConfigurationParamListener* listener);
  void addConfigurationSetListener(ConfigurationSetListenerType type,
                                   ConfigurationSetListener* listener, bool autoclean = true);
  void removeConfigurationSetListener(ConfigurationSetListenerType type,
                                      ConfigurationSetListener* listener);
  void addConfigurationSetNameListener(ConfigurationSetNameListenerType type,
                                       ConfigurationSetNameListener* listener,
                                       bool autoclean = true);
  void removeConfigurationSetNameListener(ConfigurationSetNameListenerType type,
                                          ConfigurationSetNameListener* listener);

 protected:
  // Binds var to the configuration parameter param_name, converting def_val
  // into it at once (see ConfigAdmin::bindParameter). Returns true whether
  // or not the binding took.
  template <typename VarType>
  bool bindParameter(const char* param_name, VarType& var, const char* def_val,
                     bool (*trans)(VarType&, const char*) = coil::stringTo) {
    m_configsets.bindParameter(param_name, var, def_val, trans);
    return true;
  }

  Manager* m_pManager;
  coil::Properties m_properties;
  // The configuration sets, under m_properties' "conf" node.
  ConfigAdmin m_configsets;

 private:
  friend class ExecutionContextBase;
  friend std::recursive_mutex& detail::callbackMutex(RTObject_impl& comp);
  friend ConfigAdmin& detail::configuration(RTObject_impl& comp);
  // Bookkeeping of the contexts this component is attached to.
  UniqueId attachedTo(ExecutionContextBase* ec);
  void detachedFrom(ExecutionContextBase* ec);
  // The property at key, kept until the next call with that key.
  const char* profileText(const char* key);

  struct Impl;
  std::unique_ptr<Impl> m_impl;
};

}  // namespace RTC

#endif
