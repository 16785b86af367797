// The component as its own CORBA servant: the operations of the RTC
// interfaces, answered from the component's state; those that need its
// objects (its ports' references, its configuration object, exit, a
// context behind a reference) through the seam.
#include <exception>
#include <memory>
#include <string>

#include <rtm/ExecutionContextBase.h>
#include <rtm/RTObject.h>

#include "Hooks.h"
#include "Log.h"

namespace RTC {
namespace {

// Runs one callback of comp; an exception counts as RTC_ERROR.
template <class Call>
ReturnCode_t guarded(RTObject_impl* comp, const char* what, Call call) {
  // Nothing thrown by the callback leaves this function, so a faulty component cannot pass its
  // exception on to the caller. What does not derive from std::exception is logged without a
  // message text.
  try {
    return call();
  } catch (const std::exception& e) {
    detail::log(detail::LogLevel::Error,
                std::string(comp->getInstanceName()) + ": " + what + " threw: " + e.what());
  } catch (...) {
    detail::log(detail::LogLevel::Error,
                std::string(comp->getInstanceName()) + ": " + what + " threw");
  }
  return RTC_ERROR;
}

// The callbacks that take a context handle share this signature, so run() serves them all;
// onInitialize and onFinalize take none and go to guarded() directly.
typedef ReturnCode_t (RTObject_impl::*Callback)(UniqueId);

ReturnCode_t run(RTObject_impl* comp, Callback callback, UniqueId h, const char* what) {
  return guarded(comp, what, [&] { return (comp->*callback)(h); });
}

// Lengthens the list by one and fills the new last entry. The name member takes over the
// duplicated string, while inserting a const char* into the Any makes a copy, so value may be a
// temporary.
void appendString(SDOPackage::NVList& list, const std::string& name, const std::string& value) {
  CORBA::ULong n = list.length();
  list.length(n + 1);
  list[n].name = CORBA::string_dup(name.c_str());
  list[n].value <<= value.c_str();
}

}  // namespace

ReturnCode_t RTObject_impl::on_initialize() {
  return guarded(this, "onInitialize", [&] { return onInitialize(); });
}
ReturnCode_t RTObject_impl::on_finalize() {
  return guarded(this, "onFinalize", [&] { return onFinalize(); });
}
// Like the operations after it up to on_rate_changed, this passes the handle on unchanged and
// returns the callback's own code, or RTC_ERROR when it threw. No lock is taken and no state is
// changed here; that is left to the caller.
ReturnCode_t RTObject_impl::on_startup(UniqueId h) {
  return run(this, &RTObject_impl::onStartup, h, "onStartup");
}
ReturnCode_t RTObject_impl::on_shutdown(UniqueId h) {
  return run(this, &RTObject_impl::onShutdown, h, "onShutdown");
}
ReturnCode_t RTObject_impl::on_activated(UniqueId h) {
  return run(this, &RTObject_impl::onActivated, h, "onActivated");
}
ReturnCode_t RTObject_impl::on_deactivated(UniqueId h) {
  return run(this, &RTObject_impl::onDeactivated, h, "onDeactivated");
}
ReturnCode_t RTObject_impl::on_aborting(UniqueId h) {
  return run(this, &RTObject_impl::onAborting, h, "onAborting");
}
ReturnCode_t RTObject_impl::on_error(UniqueId h) {
  return run(this, &RTObject_impl::onError, h, "onError");
}
ReturnCode_t RTObject_impl::on_reset(UniqueId h) {
  return run(this, &RTObject_impl::onReset, h, "onReset");
}
ReturnCode_t RTObject_impl::on_execute(UniqueId h) {
  return run(this, &RTObject_impl::onExecute, h, "onExecute");
}
ReturnCode_t RTObject_impl::on_state_update(UniqueId h) {
  return run(this, &RTObject_impl::onStateUpdate, h, "onStateUpdate");
}
ReturnCode_t RTObject_impl::on_rate_changed(UniqueId h) {
  return run(this, &RTObject_impl::onRateChanged, h, "onRateChanged");
}

// Reports success without running onInitialize, which is reached through on_initialize().
ReturnCode_t RTObject_impl::initialize() { return RTC_OK; }

// Refuses every call and changes nothing; a remote request to end the component goes through
// exit().
ReturnCode_t RTObject_impl::finalize() { return PRECONDITION_NOT_MET; }

// Tells whether the component has a handle for the context; whether the context is running is not
// asked here.
CORBA::Boolean RTObject_impl::is_alive(ExecutionContext_ptr exec_context) {
  return get_context_handle(exec_context) != -1;
}

ReturnCode_t RTObject_impl::exit() {
  // The shared pointer keeps the hooks alive for the whole call, even if the network side is taken
  // down meanwhile. With no live network the request is refused.
  std::shared_ptr<detail::Hooks> network = detail::liveNetwork();
  return network && network->requestExit(this) ? RTC_OK : PRECONDITION_NOT_MET;
}

ExecutionContextHandle_t RTObject_impl::attach_context(ExecutionContext_ptr exec_context) {
  std::shared_ptr<detail::Hooks> network = detail::liveNetwork();
  // Only a reference that localContext() resolves to a context object can be attached; others, and
  // calls without a live network, give -1.
  ExecutionContextBase* ec = network ? network->localContext(exec_context) : nullptr;
  if (ec == nullptr) {
    return -1;
  }
  UniqueId handle = 0;
  // A context that already knows the component returns its existing handle, so attaching twice
  // adds nothing. Otherwise the handle is looked up again after add_component(), which returns
  // only a status.
  if (!getExecutionContextId(ec, handle)) {
    if (ec->add_component(this) != RTC_OK || !getExecutionContextId(ec, handle)) {
      return -1;
    }
  }
  return handle;
}

ReturnCode_t RTObject_impl::detach_context(ExecutionContextHandle_t exec_handle) {
  // Handle 0 is refused before any look-up, with the same BAD_PARAMETER as a handle that names no
  // context.
  ExecutionContextBase* ec = exec_handle == 0 ? nullptr : getExecutionContextBase(exec_handle);
  if (ec == nullptr) {
    return BAD_PARAMETER;
  }
  return ec->remove_component(this);
}

ComponentProfile* RTObject_impl::get_component_profile() {
  // The _var frees the half-filled profile if a later step throws; _retn() hands the finished one
  // to the caller, who must release it.
  ComponentProfile_var profile = new ComponentProfile;
  coil::Properties& props = getProperties();
  profile->instance_name = CORBA::string_dup(getInstanceName());
  profile->type_name = CORBA::string_dup(props.getProperty("type_name").c_str());
  profile->description = CORBA::string_dup(props.getProperty("description").c_str());
  profile->version = CORBA::string_dup(props.getProperty("version").c_str());
  profile->vendor = CORBA::string_dup(props.getProperty("vendor").c_str());
  profile->category = CORBA::string_dup(props.getProperty("category").c_str());
  PortServiceList_var ports = get_ports();
  profile->port_profiles.length(ports->length());
  for (CORBA::ULong i = 0; i < ports->length(); ++i) {
    // Asked through the port's reference, so a CORBA exception raised there ends the whole
    // operation. The assignment below copies the profile, and the _var then frees the original.
    PortProfile_var port_profile = ports[i]->get_port_profile();
    profile->port_profiles[i] = port_profile.in();
  }
  profile->parent = ::RTC::RTObject::_nil();
  // Each property goes out as a string, including those already copied into the fields above.
  for (const std::string& key : props.propertyNames()) {
    appendString(profile->properties, key, props.getProperty(key));
  }
  return profile._retn();
}

PortServiceList* RTObject_impl::get_ports() {
  std::shared_ptr<detail::Hooks> network = detail::liveNetwork();
  // Without a live network the result is an empty list, not a null pointer, which a CORBA
  // operation may not return for a sequence. get_component_profile() relies on this when it reads
  // the length.
  return network ? network->portReferences(this) : new PortServiceList;
}

SDOPackage::OrganizationList* RTObject_impl::get_owned_organizations() {
  return new SDOPackage::OrganizationList;
}

char* RTObject_impl::get_sdo_id() { return CORBA::string_dup(getInstanceName()); }

char* RTObject_impl::get_sdo_type() {
  // The SDO type comes from the description property; type_name appears only in the component
  // profile.
  return CORBA::string_dup(getProperties().getProperty("description").c_str());
}

SDOPackage::DeviceProfile* RTObject_impl::get_device_profile() {
  SDOPackage::DeviceProfile_var profile = new SDOPackage::DeviceProfile;
  profile->device_type = CORBA::string_dup("");
  profile->manufacturer = CORBA::string_dup("");
  profile->model = CORBA::string_dup("");
  profile->version = CORBA::string_dup("");
  return profile._retn();
}

SDOPackage::ServiceProfileList* RTObject_impl::get_service_profiles() {
  return new SDOPackage::ServiceProfileList;
}

// No id is known, so every call raises InternalError. A null id is replaced by empty text because
// a string cannot be appended from a null pointer.
SDOPackage::ServiceProfile* RTObject_impl::get_service_profile(const char* id) {
  // The exception copies its description.
  throw SDOPackage::InternalError((std::string("no service profile ") + (id ? id : "")).c_str());
}

SDOPackage::SDOService_ptr RTObject_impl::get_sdo_service(const char* id) {
  throw SDOPackage::InternalError((std::string("no service ") + (id ? id : "")).c_str());
}

SDOPackage::Configuration_ptr RTObject_impl::get_configuration() {
  std::shared_ptr<detail::Hooks> network = detail::liveNetwork();
  // The nil reference tells the caller that no configuration object can be reached at present.
  return network ? network->configurationReference(this) : SDOPackage::Configuration::_nil();
}

SDOPackage::Monitoring_ptr RTObject_impl::get_monitoring() {
  throw SDOPackage::InterfaceNotImplemented("no monitoring");
}

SDOPackage::OrganizationList* RTObject_impl::get_organizations() {
  return new SDOPackage::OrganizationList;
}

SDOPackage::NVList* RTObject_impl::get_status_list() { return new SDOPackage::NVList; }

// The status list is empty, so every name is an invalid parameter.
CORBA::Any* RTObject_impl::get_status(const char* nme) {
  throw SDOPackage::InvalidParameter(
      CORBA::string_dup((std::string("no status ") + (nme ? nme : "")).c_str()));
}

}  // namespace RTC
