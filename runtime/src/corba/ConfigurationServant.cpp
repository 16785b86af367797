// SDOPackage::Configuration of a component, answering as an OpenRTM-aist 1.1
// component does: its configuration sets through the component's
// ConfigAdmin, with 1.1's errors; parameters, the device profile and
// organizations are not kept.
#include <mutex>
#include <string>

#include <rtm/ConfigAdmin.h>
#include <rtm/RTObject.h>

#include "corba/Servants.h"

namespace RTC {
namespace detail {
namespace corba {
namespace {

// Null and empty ids are treated alike, and callers test before the text reaches any code that
// builds a std::string from it.
bool isEmpty(const char* text) { return text == nullptr || text[0] == '\0'; }

// One set as the SDO type: id, its own "description" entry, and every leaf
// as a string value (the description included).
SDOPackage::ConfigurationSet* toConfigurationSet(const std::string& id,
                                                 const coil::Properties& set) {
  // Held by a _var so that an exception while the entries are copied frees the set; _retn then
  // hands it to the caller.
  SDOPackage::ConfigurationSet_var out = new SDOPackage::ConfigurationSet;
  out->id = CORBA::string_dup(id.c_str());
  out->description = CORBA::string_dup(set.getProperty("description").c_str());
  for (const std::string& name : set.propertyNames()) {
    appendString(out->configuration_data, name, set.getProperty(name));
  }
  return out._retn();
}

// The set's entries that hold strings, under a node named by its id.
coil::Properties toProperties(const SDOPackage::ConfigurationSet& set) {
  // The node name is the only place where the id travels: ConfigAdmin receives nothing but these
  // properties when a set is added or changed.
  coil::Properties props(static_cast<const char*>(set.id));
  for (CORBA::ULong i = 0; i < set.configuration_data.length(); ++i) {
    const char* value = nullptr;
    // The extraction fails for an Any of another type, and that entry is dropped without an error.
    // A value sent as the number 3 is lost, while the string 3 is kept.
    if (set.configuration_data[i].value >>= value) {
      props.setProperty(static_cast<const char*>(set.configuration_data[i].name), value);
    }
  }
  return props;
}

}  // namespace

CORBA::Boolean ConfigurationServant::set_device_profile(const SDOPackage::DeviceProfile&) {
  // Ends the call with a system exception, whereas the service profile operations report refusal
  // as a plain false.
  throw CORBA::NO_IMPLEMENT();
}
CORBA::Boolean ConfigurationServant::add_service_profile(const SDOPackage::ServiceProfile&) {
  return false;
}
CORBA::Boolean ConfigurationServant::add_organization(SDOPackage::Organization_ptr) {
  throw CORBA::NO_IMPLEMENT();
}
CORBA::Boolean ConfigurationServant::remove_service_profile(const char*) { return false; }
CORBA::Boolean ConfigurationServant::remove_organization(const char*) {
  throw CORBA::NO_IMPLEMENT();
}

// Bound parameters are not reported here, as in 1.1: tools read the sets.
SDOPackage::ParameterList* ConfigurationServant::get_configuration_parameters() {
  return new SDOPackage::ParameterList;
}
SDOPackage::NVList* ConfigurationServant::get_configuration_parameter_values() {
  return new SDOPackage::NVList;
}
CORBA::Any* ConfigurationServant::get_configuration_parameter_value(const char* name) {
  // Only the presence of a name is checked. Any non-empty name, known or not, gets an Any without
  // a value.
  if (isEmpty(name)) {
    throw SDOPackage::InvalidParameter("Name is empty.");
  }
  return new CORBA::Any;
}
CORBA::Boolean ConfigurationServant::set_configuration_parameter(const char*, const CORBA::Any&) {
  // The true does not mean that a value was stored: both arguments are ignored, and reading the
  // parameter back still gives an empty Any.
  return true;
}

SDOPackage::ConfigurationSetList* ConfigurationServant::get_configuration_sets() {
  // Held until the copy is complete, because the list contains pointers to ConfigAdmin's own sets,
  // which the add and remove operations below change under the same mutex. Being recursive, it
  // also admits a thread that already holds it.
  std::lock_guard<std::recursive_mutex> lock(callbackMutex(*m_comp));
  const std::vector<coil::Properties*>& sets = configuration(*m_comp).getConfigurationSets();
  SDOPackage::ConfigurationSetList_var list = new SDOPackage::ConfigurationSetList;
  list->length(static_cast<CORBA::ULong>(sets.size()));
  for (CORBA::ULong i = 0; i < list->length(); ++i) {
    SDOPackage::ConfigurationSet_var set = toConfigurationSet(sets[i]->getName(), *sets[i]);
    // The assignment copies the set into the list; the temporary is freed by its _var on each
    // pass.
    list[i] = set.in();
  }
  return list._retn();
}

SDOPackage::ConfigurationSet* ConfigurationServant::get_configuration_set(const char* config_id) {
  if (isEmpty(config_id)) {
    throw SDOPackage::InternalError("ID is empty");
  }
  std::lock_guard<std::recursive_mutex> lock(callbackMutex(*m_comp));
  ConfigAdmin& config = configuration(*m_comp);
  // Checked under the same lock as the read below, so the set cannot be removed through this
  // servant in between.
  if (!config.haveConfig(config_id)) {
    // 1.1 raises InvalidParameter inside and hands it out as this.
    throw SDOPackage::InternalError("Unknown exception");
  }
  return toConfigurationSet(config_id, config.getConfigurationSet(config_id));
}

CORBA::Boolean ConfigurationServant::set_configuration_set_values(
    const SDOPackage::ConfigurationSet& configuration_set) {
  // Tested before the lock is taken, so a malformed request does not wait for whoever holds the
  // component's mutex.
  if (isEmpty(configuration_set.id)) {
    throw SDOPackage::InvalidParameter("ID is empty.");
  }
  std::lock_guard<std::recursive_mutex> lock(callbackMutex(*m_comp));
  return configuration(*m_comp).setConfigurationSetValues(toProperties(configuration_set));
}

SDOPackage::ConfigurationSet* ConfigurationServant::get_active_configuration_set() {
  std::lock_guard<std::recursive_mutex> lock(callbackMutex(*m_comp));
  ConfigAdmin& config = configuration(*m_comp);
  // Must come before the two reads below, which need an active set. One lock covers all three, so
  // the id and the values belong to the same set.
  if (!config.isActive()) {
    throw SDOPackage::NotAvailable("");
  }
  return toConfigurationSet(config.getActiveId(), config.getActiveConfigurationSet());
}

CORBA::Boolean ConfigurationServant::add_configuration_set(
    const SDOPackage::ConfigurationSet& configuration_set) {
  std::lock_guard<std::recursive_mutex> lock(callbackMutex(*m_comp));
  // Unlike set_configuration_set_values, this does not test the id; acceptance is left to
  // ConfigAdmin, whose answer is returned.
  return configuration(*m_comp).addConfigurationSet(toProperties(configuration_set));
}

CORBA::Boolean ConfigurationServant::remove_configuration_set(const char* config_id) {
  if (isEmpty(config_id)) {
    throw SDOPackage::InvalidParameter("ID is empty.");
  }
  std::lock_guard<std::recursive_mutex> lock(callbackMutex(*m_comp));
  // Two kinds of failure reach the client differently: an empty id raises an exception, while a
  // refusal by ConfigAdmin comes back as false.
  return configuration(*m_comp).removeConfigurationSet(config_id);
}

CORBA::Boolean ConfigurationServant::activate_configuration_set(const char* config_id) {
  if (isEmpty(config_id)) {
    throw SDOPackage::InvalidParameter("ID is empty.");
  }
  std::lock_guard<std::recursive_mutex> lock(callbackMutex(*m_comp));
  // Here a refusal becomes an exception, unlike in the add and remove operations, so this
  // operation returns true or throws, and never gives false.
  if (!configuration(*m_comp).activateConfigurationSet(config_id)) {
    throw SDOPackage::InvalidParameter("Configuration::activate_configuration_set()");
  }
  return true;
}

}  // namespace corba
}  // namespace detail
}  // namespace RTC
