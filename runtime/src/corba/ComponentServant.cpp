/*
 * Answers the remote interface of a component by forwarding to the core RTObject_impl it was
 * given. Lifecycle callbacks pass through a guard that turns exceptions into RTC_ERROR, while port
 * and configuration references, the lookup of local contexts and the exit request go through the
 * Adapter. Profiles are built anew for every call from the component's properties and ports. SDO
 * features with nothing behind them give empty lists or throw. The two NVList helpers near the top
 * are also declared for use by other servants.
 */
#include <exception>
#include <string>

#include <rtm/CorbaPort.h>
#include <rtm/ExecutionContextBase.h>
#include <rtm/PortBase.h>
#include <rtm/RTObject.h>

#include "Log.h"
#include "corba/Adapter.h"
#include "corba/Servants.h"

namespace RTC {
namespace detail {
namespace corba {
namespace {

// The callbacks that take a context handle share this signature. onInitialize and onFinalize take
// none, so they go to guarded directly.
typedef ReturnCode_t (RTObject_impl::*Callback)(UniqueId);

// Runs one callback of comp; an exception counts as RTC_ERROR.
template <class Call>
ReturnCode_t guarded(RTObject_impl* comp, const char* what, Call call) {
  // Catching here gives the remote caller a return code and puts the cause in the local log. The
  // second handler takes whatever does not derive from std::exception, for which there is no text
  // to log.
  try {
    return call();
  } catch (const std::exception& e) {
    log(LogLevel::Error, std::string(comp->getInstanceName()) + ": " + what + " threw: " + e.what());
  } catch (...) {
    log(LogLevel::Error, std::string(comp->getInstanceName()) + ": " + what + " threw");
  }
  return RTC_ERROR;
}

// Binds the callback and its handle into the argument-free call that guarded expects; what serves
// only the log message.
ReturnCode_t run(RTObject_impl* comp, Callback callback, UniqueId h, const char* what) {
  return guarded(comp, what, [&] { return (comp->*callback)(h); });
}

}  // namespace

void appendString(SDOPackage::NVList& list, const std::string& name, const std::string& value) {
  CORBA::ULong n = list.length();
  // An IDL sequence has no append, so it is lengthened by one and the last slot filled. A name
  // already present is not replaced but gets a second entry.
  list.length(n + 1);
  // The element takes ownership of the char* it is assigned, hence the duplicate; inserting a
  // const char* into the Any copies the text by itself.
  list[n].name = CORBA::string_dup(name.c_str());
  list[n].value <<= value.c_str();
}

std::string findString(const SDOPackage::NVList& list, const std::string& name,
                       const std::string& def) {
  for (CORBA::ULong i = 0; i < list.length(); ++i) {
    const char* value = nullptr;
    // Both the name and the string type must match. With rate held as the number 10 and then rate
    // as the string 20, the first is passed over and 20 is returned. The extracted pointer stays
    // owned by the Any, so the text is copied on return.
    if (name == static_cast<const char*>(list[i].name) && (list[i].value >>= value)) {
      return value;
    }
  }
  return def;
}

ComponentServant::ComponentServant(Adapter& adapter, RTObject_impl* comp)
    : m_adapter(adapter), m_comp(comp) {}

ReturnCode_t ComponentServant::on_initialize() {
  return guarded(m_comp, "onInitialize", [&] { return m_comp->onInitialize(); });
}
ReturnCode_t ComponentServant::on_finalize() {
  return guarded(m_comp, "onFinalize", [&] { return m_comp->onFinalize(); });
}
ReturnCode_t ComponentServant::on_startup(ExecutionContextHandle_t h) {
  return run(m_comp, &RTObject_impl::onStartup, h, "onStartup");
}
ReturnCode_t ComponentServant::on_shutdown(ExecutionContextHandle_t h) {
  return run(m_comp, &RTObject_impl::onShutdown, h, "onShutdown");
}
ReturnCode_t ComponentServant::on_activated(ExecutionContextHandle_t h) {
  return run(m_comp, &RTObject_impl::onActivated, h, "onActivated");
}
ReturnCode_t ComponentServant::on_deactivated(ExecutionContextHandle_t h) {
  return run(m_comp, &RTObject_impl::onDeactivated, h, "onDeactivated");
}
ReturnCode_t ComponentServant::on_aborting(ExecutionContextHandle_t h) {
  return run(m_comp, &RTObject_impl::onAborting, h, "onAborting");
}
ReturnCode_t ComponentServant::on_error(ExecutionContextHandle_t h) {
  return run(m_comp, &RTObject_impl::onError, h, "onError");
}
ReturnCode_t ComponentServant::on_reset(ExecutionContextHandle_t h) {
  return run(m_comp, &RTObject_impl::onReset, h, "onReset");
}
ReturnCode_t ComponentServant::on_execute(ExecutionContextHandle_t h) {
  return run(m_comp, &RTObject_impl::onExecute, h, "onExecute");
}
ReturnCode_t ComponentServant::on_state_update(ExecutionContextHandle_t h) {
  return run(m_comp, &RTObject_impl::onStateUpdate, h, "onStateUpdate");
}
ReturnCode_t ComponentServant::on_rate_changed(ExecutionContextHandle_t h) {
  return run(m_comp, &RTObject_impl::onRateChanged, h, "onRateChanged");
}

// The manager initialised the component when it created it.
ReturnCode_t ComponentServant::initialize() { return RTC_OK; }

// Finalisation is the manager's, through exit.
ReturnCode_t ComponentServant::finalize() { return PRECONDITION_NOT_MET; }

CORBA::Boolean ComponentServant::is_alive(ExecutionContext_ptr exec_context) {
  // The handle -1 stands for a context the component does not take part in.
  return m_comp->get_context_handle(exec_context) != -1;
}

// RTC_OK means the request was queued, not that the component is gone. Calling again before the
// deletion gives PRECONDITION_NOT_MET.
ReturnCode_t ComponentServant::exit() {
  return m_adapter.requestExit(m_comp) ? RTC_OK : PRECONDITION_NOT_MET;
}

// Only a context of this process can run the component.
ExecutionContextHandle_t ComponentServant::attach_context(ExecutionContext_ptr exec_context) {
  ExecutionContextBase* ec = m_adapter.localContext(exec_context);
  if (ec == nullptr) {
    return -1;
  }
  UniqueId handle = 0;
  // A context already attached returns its existing handle without being added again. Otherwise
  // the handle is known only after add_component, so it is looked up a second time; a failure of
  // either step gives -1.
  if (!m_comp->getExecutionContextId(ec, handle)) {
    if (ec->add_component(m_comp) != RTC_OK || !m_comp->getExecutionContextId(ec, handle)) {
      return -1;
    }
  }
  return handle;
}

ReturnCode_t ComponentServant::detach_context(ExecutionContextHandle_t exec_handle) {
  // Handle 0 is the component's owned context, which cannot be detached; it gets the same
  // BAD_PARAMETER as an unknown handle.
  ExecutionContextBase* ec = exec_handle == 0 ? nullptr : m_comp->getExecutionContextBase(exec_handle);
  if (ec == nullptr) {
    return BAD_PARAMETER;
  }
  return ec->remove_component(m_comp);
}

ExecutionContext_ptr ComponentServant::get_context(ExecutionContextHandle_t exec_handle) {
  return m_comp->get_context(exec_handle);
}

ExecutionContextList* ComponentServant::get_owned_contexts() {
  return m_comp->get_owned_contexts();
}

ExecutionContextList* ComponentServant::get_participating_contexts() {
  return m_comp->get_participating_contexts();
}

ExecutionContextHandle_t ComponentServant::get_context_handle(ExecutionContext_ptr cxt) {
  return m_comp->get_context_handle(cxt);
}

ComponentProfile* ComponentServant::get_component_profile() {
  // The _var frees the half-built profile if a later step throws; _retn at the end passes
  // ownership to the caller.
  ComponentProfile_var profile = new ComponentProfile;
  coil::Properties& props = m_comp->getProperties();
  profile->instance_name = CORBA::string_dup(m_comp->getInstanceName());
  profile->type_name = CORBA::string_dup(props.getProperty("type_name").c_str());
  profile->description = CORBA::string_dup(props.getProperty("description").c_str());
  profile->version = CORBA::string_dup(props.getProperty("version").c_str());
  profile->vendor = CORBA::string_dup(props.getProperty("vendor").c_str());
  profile->category = CORBA::string_dup(props.getProperty("category").c_str());
  std::vector<PortBase*> ports = m_comp->getPorts();
  // Sized once for all ports, so entry i describes port i. A port without a reference leaves its
  // entry in the default state and does not shift the later ones.
  profile->port_profiles.length(static_cast<CORBA::ULong>(ports.size()));
  for (std::size_t i = 0; i < ports.size(); ++i) {
    PortService_var ref = m_adapter.portRef(m_comp, ports[i]);
    if (CORBA::is_nil(ref.in())) {
      continue;
    }
    PortProfile_var port_profile = ref->get_port_profile();
    // Assigning through in() copies the profile; the _var frees the one received at the end of
    // each pass.
    profile->port_profiles[static_cast<CORBA::ULong>(i)] = port_profile.in();
  }
  profile->parent = ::RTC::RTObject::_nil();
  // Every named property is exported as a string, including those already copied into the fields
  // above.
  for (const std::string& key : props.propertyNames()) {
    appendString(profile->properties, key, props.getProperty(key));
  }
  return profile._retn();
}

PortServiceList* ComponentServant::get_ports() {
  PortServiceList_var list = new PortServiceList;
  for (PortBase* port : m_comp->getPorts()) {
    PortService_var ref = m_adapter.portRef(m_comp, port);
    // Ports that could not be activated are skipped, so positions here can differ from those in
    // the component profile's port list, which keeps a place for them.
    if (!CORBA::is_nil(ref.in())) {
      CORBA::ULong n = list->length();
      list->length(n + 1);
      // _retn moves the reference into the list without a duplicate, so it has a single owner.
      list[n] = ref._retn();
    }
  }
  return list._retn();
}

SDOPackage::OrganizationList* ComponentServant::get_owned_organizations() {
  // The C++ mapping does not allow a null sequence to be returned, so having no organizations is
  // told by an empty list, which the caller frees.
  return new SDOPackage::OrganizationList;
}

// The instance name serves as the SDO id; the mapping has the caller free the returned string,
// hence the copy.
char* ComponentServant::get_sdo_id() { return CORBA::string_dup(m_comp->getInstanceName()); }

char* ComponentServant::get_sdo_type() {
  return CORBA::string_dup(m_comp->getProperties().getProperty("description").c_str());
}

SDOPackage::DeviceProfile* ComponentServant::get_device_profile() {
  SDOPackage::DeviceProfile_var profile = new SDOPackage::DeviceProfile;
  profile->device_type = CORBA::string_dup("");
  profile->manufacturer = CORBA::string_dup("");
  profile->model = CORBA::string_dup("");
  profile->version = CORBA::string_dup("");
  return profile._retn();
}

SDOPackage::ServiceProfileList* ComponentServant::get_service_profiles() {
  return new SDOPackage::ServiceProfileList;
}

SDOPackage::ServiceProfile* ComponentServant::get_service_profile(const char* id) {
  // The exception copies its description.
  throw SDOPackage::InternalError((std::string("no service profile ") + (id ? id : "")).c_str());
}

SDOPackage::SDOService_ptr ComponentServant::get_sdo_service(const char* id) {
  // A null id is replaced before it is joined to the message, because building a std::string from
  // a null pointer is undefined.
  throw SDOPackage::InternalError((std::string("no service ") + (id ? id : "")).c_str());
}

SDOPackage::Configuration_ptr ComponentServant::get_configuration() {
  // The adapter activates the configuration object at the first request and returns nil for a
  // component it has no record of.
  return m_adapter.configurationRef(m_comp);
}

SDOPackage::Monitoring_ptr ComponentServant::get_monitoring() {
  // Raises an exception instead of returning nil, so the client can tell an interface that does
  // not exist from a missing object.
  throw SDOPackage::InterfaceNotImplemented("no monitoring");
}

SDOPackage::OrganizationList* ComponentServant::get_organizations() {
  return new SDOPackage::OrganizationList;
}

// Always empty, in agreement with get_status, which rejects every name.
SDOPackage::NVList* ComponentServant::get_status_list() { return new SDOPackage::NVList; }

CORBA::Any* ComponentServant::get_status(const char* nme) {
  throw SDOPackage::InvalidParameter(
      CORBA::string_dup((std::string("no status ") + (nme ? nme : "")).c_str()));
}

}  // namespace corba
}  // namespace detail
}  // namespace RTC
