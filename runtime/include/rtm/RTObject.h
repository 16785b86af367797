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

class RTObject_impl {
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
  // Returns the registered ports in registration order.
  std::vector<PortBase*> getPorts() const;
  // Returns the registered port with that name, or null.
  PortBase* findPort(const char* name) const;

  const char* getInstanceName();
  void setInstanceName(const char* instance_name);
  const char* getTypeName();
  // The instance's properties: the factory profile, instance_name and the
  // arguments given to createComponent.
  coil::Properties& getProperties();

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
  // As getExecutionContext, as the RTC interface serves them: the owned
  // context (a list of one), the contexts the component was added to, the
  // context of a handle, and the handle of a context (-1 when it is none of
  // the component's).
  ExecutionContextList* get_owned_contexts();
  ExecutionContextList* get_participating_contexts();
  ExecutionContext_ptr get_context(UniqueId exec_handle);
  UniqueId get_context_handle(ExecutionContext_ptr cxt);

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

  struct Impl;
  std::unique_ptr<Impl> m_impl;
};

}  // namespace RTC

#endif
